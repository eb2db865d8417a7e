// main_window.h: the main window of the Windows program, built with the
// system's own controls from the form description.
//
// MainWindow creates the window and its seven controls as
// kForm1Description gives them (EDIT for the boxes, a multi-line EDIT with
// word wrap and a vertical scroll bar for the results log, BUTTON, STATIC
// for the captions), scaled from 96 pixels per inch to `screen_ppi`, in the
// system's message font, with the tab order of the description. It runs
// the shared search session (app/window/search_session.h) on them, and
// draws it: FormCreate while the window is created and before it is shown;
// a click on the button starts a search or stops the running one, and so
// does Escape; closing the window runs FormClose. Whatever escapes the
// handling of a message goes to the error report, and the program goes on.
//
// Closing the window ends the message loop (PostQuitMessage) once FormClose
// has succeeded; if it fails, the window stays open. A search runs inside
// the click, and about every 50 ms it lets the window handle all its
// messages: the window repaints, shows the results found so far (in
// batches, at most ten a second, search_session.h) and
// the status text in the band under the log (a STATIC control outside the
// tab order), the button reads "停止", and the boxes and the log are
// read-only. A click, Escape or a request to close stops the search; a
// close then takes its turn once the search has ended.
//
// The log's double click on a found file opens its folder in Explorer with
// the file selected; its context menu holds the usual editing actions and
// "打开文件", "打开所在文件夹" and "复制路径", enabled on result lines only.
//
// The window's system menu (Alt+Space) adds "添加到资源管理器右键菜单" and
// "从资源管理器右键菜单移除" (explorer_menu.h): Explorer then offers to
// search a folder with this program, or no longer does; the status band
// says which, and a refusal of the registry is an error dialog.
//
// Beyond the form's controls: the box "排除" of the folders left out in the
// option column (option_column.h), and the folder picker "…" at the end of
// the folder row, which opens the common item dialog for folders
// (FOS_PICKFOLDERS) at the folder in the box; a folder dropped on the
// window (or a file: its folder) goes into the folder box too. A window
// larger than designed gives the room to the log (window_layout.h). The
// folder, keyword and mask boxes offer their recent inputs through the
// shell's autocompletion (recent_autocomplete.h). Under the folders left
// out, the check boxes of how the keyword's characters are compared
// (app/window/comparison_boxes.h), disabled during a search.
//
//   kw::win32::MainWindow window(report, kw::platform::NativeFileSystem(), 96);
//   window.Show(SW_SHOWDEFAULT);
//   kw::win32::RunMessageLoop(window);
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/win32/com_apartment.h"
#include "app/win32/recent_autocomplete.h"
#include "app/win32/shell_found_file_actions.h"
#include "app/win32/window_text.h"
#include "app/window/comparison_boxes.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/found_file_actions.h"
#include "app/window/preview.h"
#include "app/window/result_line.h"
#include "app/window/search_session.h"
#include "platform/file_system.h"

namespace kw::win32 {

class MainWindow final : private FormControls, private SearchView {
 public:
  // The report and the file system must outlive the window.
  MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }
  // Control is the control that the form description names ("Edit1", ...).
  HWND Control(std::string_view name) const;
  TForm1& Form() { return session_->Form(); }
  SearchSession& Session() { return *session_; }

  // UseFoundFileActions replaces the shell's actions (tests watch them);
  // `actions` must outlive the window.
  void UseFoundFileActions(FoundFileActions& actions) { actions_ = &actions; }
  // LogMenuAt makes the log's context menu for the point `at` of the log's
  // client area; the caller destroys it. The entries' ids are the
  // LogCommand values.
  HMENU LogMenuAt(POINT at);
  // kOpenFile, kShowInFolder and kCopyPath are the entries of
  // kFoundFileMenu (window_wiring.h), in its order.
  enum LogCommand : UINT {
    kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll,
    kOpenFile, kShowInFolder, kCopyPath, kCopyMatchingLine, kExportResults
  };
  // RunLogCommand does what the menu entry `command` asks, for the line
  // at `at`.
  void RunLogCommand(UINT command, POINT at);
  // UseExportFileChooser replaces the save dialog that names the file
  // "导出结果…" writes (an empty name writes nothing); tests answer it.
  void UseExportFileChooser(std::function<std::string()> choose) {
    choose_export_file_ = std::move(choose);
  }

  // kAddExplorerMenu and kRemoveExplorerMenu are the system menu's
  // commands (WM_SYSCOMMAND) for Explorer's menu.
  enum SystemCommand : UINT { kAddExplorerMenu = 0x0100, kRemoveExplorerMenu = 0x0110 };
  // RunSystemCommand does what the system menu's entry `command` asks, for
  // the program at `program` (the running one by default).
  void RunSystemCommand(UINT command, const std::wstring& program = std::wstring());

  // Show makes the window visible, brings it to the front and puts the
  // focus on the first control in the tab order.
  void Show(int show_command);

  // FolderPicker asks the user for a folder (UTF-8), starting at `start`;
  // empty when the user cancels. By default the system's dialog; tests put
  // in their own.
  using FolderPicker = std::function<std::string(HWND owner, const std::string& start)>;
  void UseFolderPicker(FolderPicker picker) { pick_folder_ = std::move(picker); }
  // PickFolder is the picker button's click.
  void PickFolder();
  // DropFiles takes a drop of files (WM_DROPFILES) and releases it.
  void DropFiles(HDROP drop);
  // RecentList is the completion list of Edit1, Edit2 or Edit3.
  RecentAutoComplete& RecentList(InputKind kind) { return *recent_lists_.at(kind); }
  // RecentListIsOpen is true while one of these lists is open.
  bool RecentListIsOpen() const;
  // MoveToHit selects the preview's next hit (F3, "下一个") or, with
  // `forward` false, its previous one (Shift+F3, "上一个"), while "预览" is on.
  void MoveToHit(bool forward);

 private:
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK LogProcedure(HWND log, UINT message, WPARAM w, LPARAM l,
                                       UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK PreviewProcedure(HWND text, UINT message, WPARAM w, LPARAM l,
                                           UINT_PTR id, DWORD_PTR self);
  LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);
  void CreateControls(int screen_ppi);
  // ApplyEncodingChoice takes the drop-down's encoding for the next searches
  // and remembers it.
  void ApplyEncodingChoice();
  void OnClose();
  RECT RectIn(HWND control) const;
  void CreateOptionControls(int screen_ppi, int* id, std::vector<std::pair<int, HWND>>* tab_stops);
  // LayOut places every control for the client area's size.
  void LayOut();
  // UpdatePreview shows the preview of the log's line at its caret, while
  // "预览" is on and no search runs; ShowHit selects the pane's hit `hit`.
  void UpdatePreview();
  void ShowHit(TextSpan hit);
  // TargetAt is what the log's line at `at` (log client point) names.
  LogLineTarget TargetAt(POINT at);
  // ChooseExportFile asks with the system's save dialog (the common item
  // dialog) where to export to; empty when the user cancels.
  std::string ChooseExportFile();

  void SetButtonCaption(std::string_view caption) override;
  void SetInputsReadOnly(bool read_only) override;
  void SetStatusText(std::string_view text) override;
  void ProcessEvents() override;
  void CloseSoon() override;
  void RecentInputsChanged() override;

  TextBox& Edit1() override { return *edit1_; }
  TextBox& Edit2() override { return *edit2_; }
  TextBox& Edit3() override { return *edit3_; }
  ResultsLog& Memo1() override { return *memo1_; }

  // First, so that it outlives every COM object of the window.
  ComApartment com_;
  ErrorReport& report_;
  platform::FileSystem& file_system_;
  HWND window_ = nullptr;
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  std::map<std::string, HWND, std::less<>> controls_;
  HWND button1_ = nullptr;
  HWND memo1_handle_ = nullptr;
  HWND status_ = nullptr;
  HWND matching_lines_ = nullptr;  // the check box "显示匹配行"
  HWND encoding_box_ = nullptr;
  HWND documents_ = nullptr;  // the check box "搜索文档内容"
  // The check boxes of how the keyword is compared, as kComparisonBoxes.
  std::array<HWND, kComparisonBoxes.size()> comparison_boxes_{};
  HWND regex_ = nullptr;      // the check box "正则表达式"
  HWND several_words_ = nullptr;  // the check box "多个关键词"
  HWND archives_ = nullptr;       // the check box "搜索压缩包"
  // The check box "预览" and the pane under the log: its path and line, its
  // text (a rich edit), the buttons "上一个" and "下一个".
  HWND preview_box_ = nullptr;
  HWND preview_header_ = nullptr;
  HWND preview_text_ = nullptr;
  HWND previous_hit_ = nullptr;
  HWND next_hit_ = nullptr;
  std::unique_ptr<EditLog> preview_log_;
  PreviewPane preview_;
  int unit_ = 25;  // the pane's row height, scaled
  HWND focused_ = nullptr;  // the control that gets the focus back
  HWND exclude_ = nullptr;
  HWND pick_folder_button_ = nullptr;
  FolderPicker pick_folder_;
  SIZE designed_client_{0, 0};
  // Each control's place at the designed size, by name.
  std::map<std::string, RECT, std::less<>> designed_places_;
  std::unique_ptr<EditBox> edit1_;
  std::unique_ptr<EditBox> edit2_;
  std::unique_ptr<EditBox> edit3_;
  std::unique_ptr<EditLog> memo1_;
  ShellFoundFileActions shell_actions_;
  FoundFileActions* actions_ = &shell_actions_;
  std::function<std::string()> choose_export_file_;
  std::unique_ptr<SearchSession> session_;
  std::map<InputKind, std::unique_ptr<RecentAutoComplete>> recent_lists_;
};

// RunMessageLoop dispatches the thread's messages, with the keyboard
// navigation of a dialog (Tab, Shift+Tab) in `window`, until the window has
// been closed.
void RunMessageLoop(MainWindow& window);

// DispatchWindowMessage hands one message of the thread on as the message
// loop does: Escape in the window goes to the search session (it stops a
// running search); Tab and Shift+Tab move between the window's controls.
void DispatchWindowMessage(MainWindow& window, MSG& message);

}  // namespace kw::win32
