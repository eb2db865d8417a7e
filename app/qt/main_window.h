// main_window.h: the kwsearch window in Qt.
//
// MainWindow builds itself from kForm1Description, adds the status band
// (kStatusBand) under the results log, and draws the toolkit-neutral
// SearchSession (app/window/search_session.h), which runs the window's
// handlers: its construction ends with FormCreate, a click on Button1
// starts a search or stops the running one, Escape stops it, and a request
// to close runs FormClose (or, during a search, stops it and closes once it
// has ended). Each handler runs through the error report, so an error is
// shown and the handler abandoned, and a failing FormClose keeps the window
// open.
//
// A search runs on this one thread, inside the click, through a file system
// that about every 50 ms lets Qt handle all pending events: the window
// repaints, shows each result as it comes and the status text, and takes
// the clicks, keys and close requests that stop the search. The boxes and
// the log are read-only meanwhile.
//
// The option column right of the log holds the check box "搜索文档内容"
// (kDocumentsBox): Office and OpenDocument files are searched in their
// text. It starts as "zj-options.ini" remembers it, is disabled during a
// search (and in a build that reads no documents), and is remembered when
// the window closes.
//
// The results log's double click on a found file shows it in the file
// manager; its context menu adds "打开文件", "打开所在文件夹" and "复制路径"
// to the usual editing actions, enabled on result lines only.
//
//   kw::qt::MainWindow window(report, kw::platform::NativeFileSystem(), 96);
//   window.show();
#pragma once

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "app/qt/found_file_actions.h"
#include "app/qt/line_edit_box.h"
#include "app/qt/plain_text_log.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/search_session.h"
#include "platform/file_system.h"

namespace kw::qt {

// kRepaintInterval is how often a running search lets the window handle
// its events.
inline constexpr std::chrono::milliseconds kRepaintInterval{50};

class MainWindow final : public QWidget, private FormControls, private SearchView {
 public:
  // The report and the file system must outlive the window. `screen_ppi`
  // is the resolution to scale the design to; `search_jobs` the number of
  // files a search scans at once.
  MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
             std::chrono::milliseconds repaint_interval = kRepaintInterval,
             int search_jobs = DefaultJobs());
  ~MainWindow() override;

  TForm1& Form() { return session_.Form(); }
  SearchSession& Session() { return session_; }
  bool IsSearching() const { return session_.IsSearching(); }

  // UseFoundFileActions replaces the desktop's actions (tests watch them);
  // `actions` must outlive the window.
  void UseFoundFileActions(FoundFileActions& actions) { actions_ = &actions; }
  // LogMenuAt makes the log's context menu for the point `at` of its
  // viewport; the caller owns it.
  QMenu* LogMenuAt(QPoint at);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TextBox& Edit1() override { return edit1_box_; }
  TextBox& Edit2() override { return edit2_box_; }
  TextBox& Edit3() override { return edit3_box_; }
  ResultsLog& Memo1() override { return memo1_log_; }

  void SetButtonCaption(std::string_view caption) override;
  void SetInputsReadOnly(bool read_only) override;
  void SetStatusText(std::string_view text) override;
  void ProcessEvents() override;
  void CloseSoon() override;

  // Widgets builds the window's controls and finds those the handlers use.
  struct Widgets {
    Widgets(QWidget& window, int screen_ppi);
    QLineEdit& edit1;
    QLineEdit& edit2;
    QLineEdit& edit3;
    QPlainTextEdit& memo1;
    QPushButton& button1;
    QLabel& status;
    QCheckBox& documents;
  };

  static SearchSessionOptions SessionOptions(std::chrono::milliseconds repaint_interval, int jobs);
  void BindHandlers();
  // ResultAt is the result line of the log at `at` (viewport point), or
  // empty when the line there is no result.
  std::string ResultAt(QPoint at);

  ErrorReport& report_;
  platform::FileSystem& file_system_;
  Widgets widgets_;
  LineEditBox edit1_box_;
  LineEditBox edit2_box_;
  LineEditBox edit3_box_;
  PlainTextLog memo1_log_;
  DesktopFoundFileActions desktop_actions_;
  FoundFileActions* actions_ = &desktop_actions_;
  SearchSession session_;
};

}  // namespace kw::qt
