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
// repaints, shows the results found so far (they reach the log in batches,
// at most ten a second, search_session.h) and the status text, and takes
// the clicks, keys and close requests that stop the search. The boxes and
// the log are read-only meanwhile.
//
// The encoding drop-down "编码" (app/window/encoding_choice.h) in the
// option column right of the log chooses how the files' text is read; it
// is disabled during a search, and the choice is remembered in
// "zj-options.ini" when the window closes.
//
// The results log's double click on a found file shows it in the file
// manager; its context menu adds "打开文件", "打开所在文件夹" and "复制路径"
// to the usual editing actions, enabled on result lines only.
//
// Beyond the form's controls: the box "排除" of the folders left out in the
// option column (option_column.h), and the folder picker "…" at the end of
// the folder row, which opens the system's folder dialog at the folder in
// the box; a folder dropped on the window (or a file: its folder) goes into
// the folder box too. The check box "搜索文档内容" (option column) makes a
// search read Office and OpenDocument files in their text; it is disabled
// during a search and in a build that reads no documents. The three input boxes offer their recent inputs as
// completion lists (recent_completer.h). A window larger than designed
// gives the room to the log (window_layout.h).
//
// The check box "显示匹配行" (kMatchingLinesBox, right of the log; shown
// read-only during a search, remembered in "zj-options.ini") puts each found
// file's matching lines under its path. A double click on a matching line
// opens its file, the three file entries act on its file, and "复制匹配行"
// copies its text. The menu's "导出结果…" saves the log's results to a file
// chosen in the save dialog (app/window/result_export.h); a failure is
// shown in the error dialog.
//
// Under the folders left out, the check boxes "不区分大小写", "不区分全半角",
// "不区分简繁" and "全字匹配" (app/window/comparison_boxes.h) choose how the
// keyword's characters are compared; remembered in "zj-options.ini" and
// read-only during a search like the others.
//
// The check box "预览" (kPreviewBox, remembered, read-only during a search)
// opens a pane under the log: the selected result's lines around its hits,
// as the last search read them (app/window/preview.h), the hits marked,
// the path and line on top, and "上一个" / "下一个" (Shift+F3, F3) going
// from hit to hit.
//
//   kw::qt::MainWindow window(report, kw::platform::NativeFileSystem(), 96);
//   window.show();
#pragma once

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/qt/found_file_actions.h"
#include "app/qt/line_edit_box.h"
#include "app/qt/plain_text_log.h"
#include "app/qt/recent_completer.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/preview.h"
#include "app/window/result_line.h"
#include "app/window/search_session.h"
#include "platform/file_system.h"

namespace kw::qt {

class MainWindow final : public QWidget, private FormControls, private SearchView {
 public:
  // The report and the file system must outlive the window. `screen_ppi`
  // is the resolution to scale the design to; `search_jobs` the number of
  // files a search scans at once.
  MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
             std::chrono::milliseconds repaint_interval = kKeepAliveInterval,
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
  // UseExportFileChooser replaces the save dialog that names the file to
  // export to (an empty name exports nothing); tests answer it themselves.
  void UseExportFileChooser(std::function<std::string()> choose) {
    choose_export_file_ = std::move(choose);
  }
  // ExportResults writes the log's results to `file_name`, reporting a
  // failure in the error dialog.
  void ExportResults(const std::string& file_name);

  // FolderPicker asks the user for a folder, starting at `start`; the
  // empty text when the user cancels. By default the system's dialog;
  // tests put in their own.
  using FolderPicker = std::function<QString(QWidget* parent, const QString& start)>;
  void UseFolderPicker(FolderPicker picker) { pick_folder_ = std::move(picker); }
  // PickFolder is the picker button's click.
  void PickFolder();
  // RecentList is the completion list of Edit1, Edit2 or Edit3.
  RecentCompleter& RecentList(InputKind kind) { return *recent_lists_.at(kind); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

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
  void RecentInputsChanged() override;

  // Widgets builds the window's controls and finds those the handlers use.
  struct Widgets {
    Widgets(QWidget& window, int screen_ppi);
    QLineEdit& edit1;
    QLineEdit& edit2;
    QLineEdit& edit3;
    QPlainTextEdit& memo1;
    QPushButton& button1;
    QLabel& status;
    QComboBox& encoding;
    QLineEdit& exclude;
    QPushButton& pick_folder;
    QCheckBox& documents;
    QCheckBox& matching_lines;
    QCheckBox& regex;
    QCheckBox& several_words;
    QCheckBox& archives;
    QCheckBox& preview;
    QLabel& preview_header;
    QPlainTextEdit& preview_text;
    QPushButton& previous_hit;
    QPushButton& next_hit;
  };

  void BindHandlers();
  void BindOptionControls();
  // DroppedPath is the first local file or folder of a drop of `mime`, or
  // the empty text; TakesDrop whether the window takes it now.
  static std::string DroppedPath(const QMimeData* mime);
  bool TakesDrop(const QMimeData* mime);
  // LayOut places every named control for the window's size.
  void LayOut();
  // UpdatePreview shows the preview of the log's line at its caret, while
  // "预览" is on and no search runs; ShowHit selects the pane's hit `hit`.
  void UpdatePreview();
  void ShowHit(TextSpan hit);
  // TargetAt is what the log's line at `at` (viewport point) names.
  LogLineTarget TargetAt(QPoint at);
  std::string ChooseExportFile();

  ErrorReport& report_;
  platform::FileSystem& file_system_;
  Widgets widgets_;
  LineEditBox edit1_box_;
  LineEditBox edit2_box_;
  LineEditBox edit3_box_;
  PlainTextLog memo1_log_;
  PlainTextLog preview_log_;
  PreviewPane preview_;
  int screen_ppi_;
  DesktopFoundFileActions desktop_actions_;
  FoundFileActions* actions_ = &desktop_actions_;
  std::function<std::string()> choose_export_file_;
  SearchSession session_;
  FolderPicker pick_folder_;
  std::map<InputKind, std::unique_ptr<RecentCompleter>> recent_lists_;
  QSize designed_size_;
  // Each control's place at the designed size, by name, learned as it is
  // first laid out.
  std::map<QString, QRect> designed_places_;
};

}  // namespace kw::qt
