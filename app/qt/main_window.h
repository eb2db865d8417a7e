// main_window.h: the kwsearch window in Qt.
//
// MainWindow builds itself from kForm1Description and hands its events to
// the toolkit-neutral TForm1 (app/window/form1.h): its construction ends
// with FormCreate, a click on Button1 runs Button1Click, and a request to
// close runs FormClose. Each handler runs through the error report, so an
// error is shown and the handler abandoned, and a failing FormClose keeps
// the window open.
//
// While a search runs the window takes no user input, yet repaints. The
// search runs on this one thread, inside the click handler, through a
// ResponsiveFileSystem that about every 50 ms lets Qt handle its pending
// events except user input: the log shows each result as it comes, while
// clicks, keystrokes and the window system's requests to close stay queued
// until the handler has returned (so there is no second search and no
// change to the mask meanwhile). A close that reaches the window directly
// during a search (as when a session manager closes every window) is put
// off until the search has ended. A worker thread would need the search's
// mask reads and appends carried across threads and its errors carried
// back; this way the handler stays a plain call, as on Windows.
//
//   kw::qt::MainWindow window(report, kw::platform::NativeFileSystem(), 96);
//   window.show();
#pragma once

#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <chrono>

#include "app/qt/line_edit_box.h"
#include "app/qt/plain_text_log.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/responsive_file_system.h"
#include "platform/file_system.h"

namespace kw::qt {

// kRepaintInterval is how often a running search lets the window repaint.
inline constexpr std::chrono::milliseconds kRepaintInterval{50};

class MainWindow final : public QWidget, private FormControls {
 public:
  // The report and the file system must outlive the window. `screen_ppi`
  // is the resolution to scale the design to; `search_jobs` the number of
  // files a search scans at once.
  MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
             std::chrono::milliseconds repaint_interval = kRepaintInterval,
             int search_jobs = DefaultJobs());
  ~MainWindow() override;

  TForm1& Form() { return form_; }
  bool IsSearching() const { return searching_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TextBox& Edit1() override { return edit1_box_; }
  TextBox& Edit2() override { return edit2_box_; }
  TextBox& Edit3() override { return edit3_box_; }
  ResultsLog& Memo1() override { return memo1_log_; }

  // Widgets builds the window's controls and finds those the handlers use.
  struct Widgets {
    Widgets(QWidget& window, int screen_ppi);
    explicit Widgets(QWidget& built_window);
    QLineEdit& edit1;
    QLineEdit& edit2;
    QLineEdit& edit3;
    QPlainTextEdit& memo1;
  };

  static SearchOptions SearchOptionsFor(ResponsiveFileSystem& file_system, int jobs);
  void BindHandlers();
  void OnButton1Click();
  void KeepAlive();

  ErrorReport& report_;
  Widgets widgets_;
  LineEditBox edit1_box_;
  LineEditBox edit2_box_;
  LineEditBox edit3_box_;
  PlainTextLog memo1_log_;
  ResponsiveFileSystem file_system_;
  TForm1 form_;
  bool searching_ = false;
  bool close_requested_ = false;
};

}  // namespace kw::qt
