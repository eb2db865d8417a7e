#include "app/win32/main_window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/win32/explorer_menu.h"
#include "app/win32/start_up.h"
#include "app/window/encoding_choice.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "app/window/result_export.h"
#include "app/window/result_line.h"
#include "app/window/window_layout.h"
#include "app/window/window_wiring.h"
#include "common/text_lines.h"
#include "common/window_texts.h"
#include "platform/win32/wide_text.h"
#include "search/content/archives/archive_scanner.h"
#include "search/content/documents/document_scanner.h"
#include "search/search.h"

namespace kw::win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

constexpr wchar_t kWindowClass[] = L"TForm1";
// Sizeable, with minimise and maximise. The window paints around its
// controls, never over them: when it grows, the controls that move to the
// right edge are not wiped out by the new background.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Enter and Escape in a box send the commands IDOK (1) and IDCANCEL (2),
// which nothing here answers; the controls' own ids start above them.
constexpr int kFirstControlId = 100;
// The most messages handled at one look during a search, so that a stream
// of messages cannot hold the search up.
constexpr int kMessagesPerLook = 256;
// The id of the log's subclass procedure.
constexpr UINT_PTR kLogSubclass = 1;

struct ControlStyle {
  const wchar_t* window_class;
  DWORD style;
  DWORD extended_style;
};

ControlStyle StyleOf(const ControlDescription& control) {
  switch (control.control_class) {
    case ControlClass::kEdit:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlClass::kMemo: {
      DWORD style = ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
      const bool vertical = control.scroll_bars == ScrollBars::kVertical ||
                            control.scroll_bars == ScrollBars::kBoth;
      const bool horizontal = control.scroll_bars == ScrollBars::kHorizontal ||
                              control.scroll_bars == ScrollBars::kBoth;
      if (vertical) style |= WS_VSCROLL;
      // A box that wraps at its width has nothing to scroll sideways, so
      // it shows only the vertical bar; without wrapping it scrolls.
      if (!control.word_wrap) {
        style |= ES_AUTOHSCROLL;
        if (horizontal) style |= WS_HSCROLL;
      }
      // A rich edit, which can mark a hit; its text goes nowhere but as
      // plain text (no dragging of formatted text out, nor into it). It
      // would hide a scroll bar it has no use for yet; the EDIT it stands
      // for shows it all the time.
      if (vertical) style |= ES_DISABLENOSCROLL;
      return {MSFTEDIT_CLASS, style | ES_NOOLEDRAGDROP, WS_EX_CLIENTEDGE};
    }
    case ControlClass::kButton:
      return {L"BUTTON", BS_PUSHBUTTON, 0};
    case ControlClass::kLabel:
      return {L"STATIC", SS_LEFT, 0};
  }
  throw std::logic_error("unknown control class");
}

// InitialText is the control's design-time text; a memo's lines are
// separated by CR LF, as the EDIT control keeps them.
std::wstring InitialText(const ControlDescription& control) {
  if (control.control_class != ControlClass::kMemo) return WideFromUtf8(control.text);
  std::string lines;
  for (const std::string& line : SplitLines(control.text)) {
    if (!lines.empty()) lines += "\r\n";
    lines += line;
  }
  return WideFromUtf8(lines);
}

// MessageFont is the font the system uses in its message boxes, at the
// screen's resolution; the window and its controls use it.
HFONT MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return nullptr;
  }
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// TextSize is the size that `text` takes in `font`: a label that sizes
// itself to its caption takes that size.
SIZE TextSize(HWND control, HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  const HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  TEXTMETRICW metrics;
  if (GetTextMetricsW(dc, &metrics)) size.cy = metrics.tmHeight;
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return size;
}

// ChosenPath shows `dialog`, a common item dialog that the caller has set
// up, and is the path of the item chosen; empty when the user cancels.
std::string ChosenPath(IFileDialog& dialog, HWND owner) {
  std::string chosen;
  IShellItem* result = nullptr;
  if (SUCCEEDED(dialog.Show(owner)) && SUCCEEDED(dialog.GetResult(&result))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = Utf8FromWide(path);
      CoTaskMemFree(path);
    }
    result->Release();
  }
  return chosen;
}

// PickFolderWithDialog asks for a folder through the common item dialog,
// starting at `start` where that names a folder; empty when cancelled.
std::string PickFolderWithDialog(HWND owner, const std::string& start) {
  const ComApartment com;
  std::string chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(WideFromUtf8(kPickFolderTitle).c_str());
    IShellItem* folder = nullptr;
    if (!start.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(WideFromUtf8(start).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
    chosen = ChosenPath(*dialog, owner);
    dialog->Release();
  }
  return chosen;
}

HICON LoadMainIcon(int size_metric) {
  const int size = GetSystemMetrics(size_metric);
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size,
                                       size, LR_DEFAULTCOLOR));
}

}  // namespace

MainWindow::MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi)
    : report_(report), file_system_(file_system), pick_folder_(&PickFolderWithDialog) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  if (!GetClassInfoExW(instance, kWindowClass, &window_class)) {
    window_class.lpfnWndProc = &MainWindow::WindowProcedure;
    window_class.hInstance = instance;
    // The program's icon, in the title bar and in the task bar.
    window_class.hIcon = LoadMainIcon(SM_CXICON);
    window_class.hIconSm = LoadMainIcon(SM_CXSMICON);
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
      throw std::runtime_error("The main window's class cannot be registered");
    }
  }

  const FormDescription& form = kForm1Description;
  RECT frame{0, 0, ScaleToPpi(form.client_width, screen_ppi, form.design_ppi),
             ScaleToPpi(form.client_height, screen_ppi, form.design_ppi)};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  // The window's own position is in screen pixels and is not scaled.
  CreateWindowExW(0, kWindowClass, WideFromUtf8(form.caption).c_str(), kWindowStyle, form.left,
                  form.top, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                  instance, this);
  if (window_ == nullptr) throw std::runtime_error("The main window cannot be created");
  font_.reset(MessageFont());
  designed_client_ = {ScaleToPpi(form.client_width, screen_ppi, form.design_ppi),
                      ScaleToPpi(form.client_height, screen_ppi, form.design_ppi)};
  // The log's rich edit class comes with its library, kept for the
  // process's life.
  static const HMODULE rich_edit = LoadLibraryW(L"Msftedit.dll");
  if (rich_edit == nullptr) throw std::runtime_error("The results log's rich edit cannot be loaded");
  CreateControls(screen_ppi);

  edit1_ = std::make_unique<EditBox>(Control("Edit1"));
  edit2_ = std::make_unique<EditBox>(Control("Edit2"));
  edit3_ = std::make_unique<EditBox>(Control("Edit3"));
  memo1_ = std::make_unique<EditLog>(Control("Memo1"));
  memo1_handle_ = Control("Memo1");
  preview_log_ = std::make_unique<EditLog>(preview_text_);
  // The log tells when its selection moves, for the preview, and when its
  // text changes, as the EDIT it stands for did.
  SendMessageW(memo1_handle_, EM_SETEVENTMASK, 0, ENM_SELCHANGE | ENM_CHANGE);
  SetWindowSubclass(preview_text_, &MainWindow::PreviewProcedure, kLogSubclass,
                    reinterpret_cast<DWORD_PTR>(this));
  shell_actions_.SetOwner(window_);
  SetWindowSubclass(memo1_handle_, &MainWindow::LogProcedure, kLogSubclass,
                    reinterpret_cast<DWORD_PTR>(this));
  // The search scans on every core; the window's thread walks and waits
  // meanwhile, and handles the window's messages from there.
  session_ = std::make_unique<SearchSession>(static_cast<SearchView&>(*this), report_,
                                             static_cast<FormControls&>(*this), file_system_,
                                             WindowSessionOptions());
  // As the window is created: an error is reported, and creation goes on.
  session_->Create();
  for (const RecentInputBox& box : kRecentInputBoxes) {
    recent_lists_[box.kind] = std::make_unique<RecentAutoComplete>(
        Control(box.control),
        [this, kind = box.kind](const std::string& value) { session_->ForgetRecent(kind, value); });
  }
  RecentInputsChanged();
  SetWindowTextUtf8(exclude_, session_->Choices().exclude);
  DragAcceptFiles(window_, TRUE);
  SendMessageW(matching_lines_, BM_SETCHECK,
               session_->Choices().matching_lines ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(documents_, BM_SETCHECK,
               session_->Choices().documents ? BST_CHECKED : BST_UNCHECKED, 0);
  for (std::size_t i = 0; i < kComparisonBoxes.size(); ++i) {
    SendMessageW(comparison_boxes_[i], BM_SETCHECK,
                 session_->Choices().*kComparisonBoxes[i].choice ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  SendMessageW(regex_, BM_SETCHECK, session_->Choices().regex ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(several_words_, BM_SETCHECK,
               session_->Choices().several_words ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(archives_, BM_SETCHECK,
               session_->Choices().archives ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(preview_box_, BM_SETCHECK,
               session_->Choices().preview ? BST_CHECKED : BST_UNCHECKED, 0);
  LayOut();
  // The remembered choice, which Create has loaded.
  SendMessageW(encoding_box_, CB_SETCURSEL,
               static_cast<WPARAM>(EncodingIndex(ChosenEncoding(session_->Choices()))), 0);
  ApplyEncodingChoice();
  const HMENU system_menu = GetSystemMenu(window_, FALSE);
  if (system_menu != nullptr) {
    AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system_menu, MF_STRING, kAddExplorerMenu,
                WideFromUtf8(kAddExplorerMenuAction).c_str());
    AppendMenuW(system_menu, MF_STRING, kRemoveExplorerMenu,
                WideFromUtf8(kRemoveExplorerMenuAction).c_str());
  }
}

void MainWindow::RunSystemCommand(UINT command, const std::wstring& program) {
  report_.Run([&] {
    if (command == kAddExplorerMenu) {
      AddExplorerMenu(program.empty() ? ProgramPath() : program);
      SetStatusText(std::string("已") + kAddExplorerMenuAction);
    } else if (command == kRemoveExplorerMenu) {
      RemoveExplorerMenu();
      SetStatusText(std::string("已") + kRemoveExplorerMenuAction);
    }
  });
}

MainWindow::~MainWindow() {
  if (memo1_handle_ != nullptr && window_ != nullptr) {
    RemoveWindowSubclass(memo1_handle_, &MainWindow::LogProcedure, kLogSubclass);
    RemoveWindowSubclass(preview_text_, &MainWindow::PreviewProcedure, kLogSubclass);
  }
  if (window_ != nullptr) DestroyWindow(window_);
}

HWND MainWindow::Control(std::string_view name) const {
  return FindControl<HWND>(name, [this](std::string_view wanted) -> HWND {
    const auto found = controls_.find(wanted);
    return found == controls_.end() ? nullptr : found->second;
  });
}

void MainWindow::CreateControls(int screen_ppi) {
  const FormDescription& form = kForm1Description;
  const HINSTANCE instance = GetModuleHandleW(nullptr);

  std::vector<std::pair<int, HWND>> tab_stops;
  int id = kFirstControlId;
  for (const ControlDescription& control : form.controls) {
    const ControlStyle style = StyleOf(control);
    const bool tab_stop = control.tab_order != kNoTabStop;
    const std::wstring text = InitialText(control);
    const ControlPlace place = ScaledPlace(control, screen_ppi);
    const HWND handle = CreateWindowExW(
        style.extended_style, style.window_class, text.c_str(),
        WS_CHILD | WS_VISIBLE | style.style | (tab_stop ? WS_TABSTOP : 0), place.left, place.top,
        place.width, place.height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
        instance, nullptr);
    if (handle == nullptr) {
      throw std::runtime_error("The control " + std::string(control.name) + " cannot be created");
    }
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (control.control_class == ControlClass::kEdit ||
        control.control_class == ControlClass::kMemo) {
      // No limit: the boxes' default of 32,767 characters (30,000 in a
      // multi-line box) would cut a long folder text or the results.
      if (control.control_class == ControlClass::kMemo) {
        SendMessageW(handle, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
      } else {
        SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
      }
    }
    if (control.auto_size) {
      const SIZE size = TextSize(handle, font_.get(), text);
      SetWindowPos(handle, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (control.on_click == ClickHandler::kButton1Click) button1_ = handle;
    controls_.emplace(std::string(control.name), handle);
    if (tab_stop) tab_stops.emplace_back(control.tab_order, handle);
  }

  CreateOptionControls(screen_ppi, &id, &tab_stops);

  // The check box "显示匹配行" in the option column, after the form's
  // controls in the tab order, by its place in the option column.
  const OptionPlace& lines = kMatchingLinesBox;
  const ControlPlace lines_place = ScaledPlace(lines, screen_ppi);
  matching_lines_ = CreateWindowExW(
      0, L"BUTTON", WideFromUtf8(lines.text).c_str(),
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, lines_place.left, lines_place.top,
      lines_place.width, lines_place.height, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
  if (matching_lines_ == nullptr) throw std::runtime_error("The check box cannot be created");
  SendMessageW(matching_lines_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  tab_stops.emplace_back(lines.tab_order, matching_lines_);
  controls_.emplace(std::string(lines.name), matching_lines_);

  // Tab visits the controls in the order of the windows' stacking.
  std::sort(tab_stops.begin(), tab_stops.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  HWND previous = HWND_TOP;
  for (const auto& [order, handle] : tab_stops) {
    SetWindowPos(handle, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = handle;
  }
  if (!tab_stops.empty()) focused_ = tab_stops.front().second;

  // The status band: a label under the log, not in the tab order.
  const ControlDescription& band = kStatusBand;
  const ControlPlace band_place = ScaledPlace(band, screen_ppi);
  status_ = CreateWindowExW(0, L"STATIC", WideFromUtf8(band.text).c_str(),
                            WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                            band_place.left, band_place.top, band_place.width, band_place.height,
                            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                            instance, nullptr);
  if (status_ == nullptr) throw std::runtime_error("The status band cannot be created");
  SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  controls_.emplace(std::string(band.name), status_);
  for (const auto& [name, handle] : controls_) designed_places_.emplace(name, RectIn(handle));
}

RECT MainWindow::RectIn(HWND control) const {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The encoding drop-down, the check box "搜索文档内容", the box of the
// folders left out and the check boxes "正则表达式" and "多个关键词", in the
// option column, and the folder picker; their tab
// order follows the form's.
void MainWindow::CreateOptionControls(int screen_ppi, int* id,
                                      std::vector<std::pair<int, HWND>>* tab_stops) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto create = [&](const OptionPlace& place, const wchar_t* window_class, DWORD style,
                          DWORD extended_style, int extra_height = 0) {
    const bool tab_stop = place.tab_order >= 0;
    const ControlPlace at = ScaledPlace(place, screen_ppi);
    const HWND handle = CreateWindowExW(
        extended_style, window_class, WideFromUtf8(place.text).c_str(),
        WS_CHILD | WS_VISIBLE | style | (tab_stop ? WS_TABSTOP : 0), at.left, at.top, at.width,
        at.height + extra_height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>((*id)++)),
        instance, nullptr);
    if (handle == nullptr) {
      throw std::runtime_error("The control " + std::string(place.name) + " cannot be created");
    }
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    controls_.emplace(std::string(place.name), handle);
    if (tab_stop) tab_stops->emplace_back(place.tab_order, handle);
    return handle;
  };
  create(kEncodingLabel, L"STATIC", SS_LEFT | SS_NOPREFIX, 0);
  // A drop-down list's height includes its open list.
  encoding_box_ = create(kEncodingBox, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0,
                         ScaleToPpi(20, screen_ppi) * static_cast<int>(kEncodingItems.size()));
  for (const EncodingItem& item : kEncodingItems) {
    SendMessageW(encoding_box_, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideFromUtf8(item.label).c_str()));
  }
  // Disabled in a build that reads no documents.
  documents_ = create(kDocumentsBox, L"BUTTON", BS_AUTOCHECKBOX, 0);
  EnableWindow(documents_, DocumentsSupported() ? TRUE : FALSE);
  create(kExcludeLabel, L"STATIC", SS_LEFT | SS_NOPREFIX, 0);
  exclude_ = create(kExcludeBox, L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
  SendMessageW(exclude_, EM_SETLIMITTEXT, 0, 0);
  pick_folder_button_ = create(kFolderPickButton, L"BUTTON", BS_PUSHBUTTON, 0);
  for (std::size_t i = 0; i < kComparisonBoxes.size(); ++i) {
    comparison_boxes_[i] = create(*kComparisonBoxes[i].place, L"BUTTON", BS_AUTOCHECKBOX, 0);
  }
  // Patterns and several words, last in the column and in the tab order.
  regex_ = create(kRegexBox, L"BUTTON", BS_AUTOCHECKBOX, 0);
  several_words_ = create(kSeveralWordsBox, L"BUTTON", BS_AUTOCHECKBOX, 0);
  // Archives, where this build reads them (not yet on Windows: the box
  // stays disabled, and archives are searched as the files they are).
  archives_ = create(kArchivesBox, L"BUTTON", BS_AUTOCHECKBOX, 0);
  EnableWindow(archives_, ArchivesSupported() ? TRUE : FALSE);
  // The preview's box, and its pane, which LayOut places and shows while
  // the box is ticked.
  preview_box_ = create(kPreviewBox, L"BUTTON", BS_AUTOCHECKBOX, 0);
  preview_header_ = create(kPreviewHeader, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0);
  preview_text_ = create(kPreviewText, MSFTEDIT_CLASS,
                         ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_NOHIDESEL |
                             WS_VSCROLL | ES_DISABLENOSCROLL | ES_NOOLEDRAGDROP,
                         WS_EX_CLIENTEDGE);
  SendMessageW(preview_text_, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  previous_hit_ = create(kPreviousHitButton, L"BUTTON", BS_PUSHBUTTON, 0);
  next_hit_ = create(kNextHitButton, L"BUTTON", BS_PUSHBUTTON, 0);
  for (const HWND pane : {preview_header_, preview_text_, previous_hit_, next_hit_}) {
    ShowWindow(pane, SW_HIDE);
  }
  unit_ = ScaleToPpi(25, screen_ppi);
}

void MainWindow::LayOut() {
  RECT client;
  GetClientRect(window_, &client);
  const WindowGrowth growth = GrowthBeyond(client.right, client.bottom, designed_client_.cx,
                                           designed_client_.cy);
  const bool preview = session_ && session_->Choices().preview;
  for (const auto& [name, designed] : designed_places_) {
    if (GrowthOf(name) == Growth::kStays) continue;
    ControlPlace place =
        PlaceFor(name,
                 {designed.left, designed.top, designed.right - designed.left,
                  designed.bottom - designed.top},
                 growth);
    if (name == "Memo1" && preview) {
      // The log shares its place with the preview pane.
      const PreviewPlaces pane = PreviewPlacesIn(place, unit_);
      const std::pair<HWND, ControlPlace> parts[] = {{preview_header_, pane.header},
                                                     {preview_text_, pane.text},
                                                     {previous_hit_, pane.previous},
                                                     {next_hit_, pane.next}};
      for (const auto& [part, at] : parts) {
        SetWindowPos(part, nullptr, at.left, at.top, at.width, at.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_SHOWWINDOW);
      }
      place = pane.log;
    }
    // Drawn anew where they land: the pixels of the old place are not
    // copied there.
    SetWindowPos(Control(name), nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }
  if (!preview) {
    for (const HWND pane : {preview_header_, preview_text_, previous_hit_, next_hit_}) {
      ShowWindow(pane, SW_HIDE);
    }
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::UpdatePreview() {
  if (!session_ || !session_->Choices().preview || session_->IsSearching()) return;
  CHARRANGE selection{};
  SendMessageW(memo1_handle_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const std::wstring text = LogText(memo1_handle_);
  const std::size_t caret = std::min(static_cast<std::size_t>(std::max<LONG>(selection.cpMin, 0)),
                                     text.size());
  const int index = static_cast<int>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(caret), L'\r'));
  if (!preview_.ShowLine(index, session_->Form().Searched(), *memo1_, session_->Form().Shown(),
                         file_system_, report_)) {
    return;
  }
  const Preview& shown = preview_.Shown();
  SetWindowTextUtf8(preview_header_, shown.header);
  preview_log_->SetText("");
  const MarkedText marked = MarkedTextOf(shown);
  if (!shown.text.empty()) preview_log_->AppendMarkedLines(marked.lines, marked.marks);
  EnableWindow(previous_hit_, shown.hits.size() > 1 ? TRUE : FALSE);
  EnableWindow(next_hit_, shown.hits.size() > 1 ? TRUE : FALSE);
  ShowHit(preview_.Current());
}

void MainWindow::ShowHit(TextSpan hit) {
  const std::string& text = preview_.Shown().text;
  if (hit.end <= hit.begin || hit.end > text.size()) return;
  // A line end is one of the box's positions, as LF is one character.
  const auto at = [&](std::size_t byte) {
    return static_cast<LONG>(WideFromUtf8(std::string_view(text).substr(0, byte)).size());
  };
  CHARRANGE range{at(hit.begin), at(hit.end)};
  SendMessageW(preview_text_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessageW(preview_text_, EM_SCROLLCARET, 0, 0);
}

void MainWindow::MoveToHit(bool forward) {
  if (!session_->Choices().preview) return;
  ShowHit(forward ? preview_.Next() : preview_.Previous());
}

void MainWindow::PickFolder() {
  session_->PickFolder([this](const std::string& start) { return pick_folder_(window_, start); });
}

void MainWindow::DropFiles(HDROP drop) {
  std::wstring path;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  }
  DragFinish(drop);
  session_->DropPath(Utf8FromWide(path));
}

void MainWindow::ApplyEncodingChoice() {
  session_->SetEncoding(
      EncodingAt(static_cast<int>(SendMessageW(encoding_box_, CB_GETCURSEL, 0, 0))));
}

void MainWindow::Show(int show_command) {
  ShowWindow(window_, show_command);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
  if (focused_ != nullptr) SetFocus(focused_);
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, w, l);
  }
  // Nothing may escape into the system's code: what escapes the handling
  // of a message is reported, and the program goes on with the next one.
  try {
    return self->HandleMessage(message, w, l);
  } catch (...) {
    self->report_.ReportCurrentException();
    return 0;
  }
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(w) == CBN_SELCHANGE && l != 0 && reinterpret_cast<HWND>(l) == encoding_box_) {
        ApplyEncodingChoice();
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == button1_) {
        report_.Run([this] { session_->Button1Click(); });
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 &&
          reinterpret_cast<HWND>(l) == pick_folder_button_) {
        PickFolder();
        return 0;
      }
      if (HIWORD(w) == EN_CHANGE && l != 0 && reinterpret_cast<HWND>(l) == exclude_ && session_) {
        session_->Choices().exclude = WindowTextUtf8(exclude_);
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == documents_) {
        session_->Choices().documents =
            SendMessageW(documents_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        return 0;
      }
      for (std::size_t i = 0; i < kComparisonBoxes.size(); ++i) {
        if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == comparison_boxes_[i]) {
          session_->Choices().*kComparisonBoxes[i].choice =
              SendMessageW(comparison_boxes_[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
          return 0;
        }
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == regex_) {
        session_->Choices().regex = SendMessageW(regex_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == several_words_) {
        session_->Choices().several_words =
            SendMessageW(several_words_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == archives_) {
        session_->Choices().archives = SendMessageW(archives_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == preview_box_) {
        session_->Choices().preview = SendMessageW(preview_box_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        preview_.Forget();
        LayOut();
        UpdatePreview();
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 &&
          (reinterpret_cast<HWND>(l) == next_hit_ || reinterpret_cast<HWND>(l) == previous_hit_)) {
        MoveToHit(reinterpret_cast<HWND>(l) == next_hit_);
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == matching_lines_) {
        session_->SetMatchingLines(SendMessageW(matching_lines_, BM_GETCHECK, 0, 0) ==
                                   BST_CHECKED);
        return 0;
      }
      // Escape in a box sends IDCANCEL: it stops a running search, and
      // otherwise does nothing. IDOK from Enter starts nothing.
      if (l == 0 && LOWORD(w) == IDCANCEL) {
        session_->Escape();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (header != nullptr && header->hwndFrom == memo1_handle_ && header->code == EN_SELCHANGE) {
        UpdatePreview();
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      if ((w & 0xFFF0) == kAddExplorerMenu || (w & 0xFFF0) == kRemoveExplorerMenu) {
        RunSystemCommand(static_cast<UINT>(w & 0xFFF0));
        return 0;
      }
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_SIZE:
      if (w != SIZE_MINIMIZED && !designed_places_.empty()) LayOut();
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(w));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focused_ = focus;
      }
      break;
    case WM_SETFOCUS:
      if (focused_ != nullptr) SetFocus(focused_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

void MainWindow::OnClose() {
  if (session_->RequestClose()) DestroyWindow(window_);
}

void MainWindow::SetButtonCaption(std::string_view caption) {
  SetWindowTextUtf8(button1_, caption);
}

void MainWindow::SetInputsReadOnly(bool read_only) {
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Memo1"}) {
    SendMessageW(Control(name), EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
  }
  SendMessageW(exclude_, EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
  EnableWindow(pick_folder_button_, read_only ? FALSE : TRUE);
  EnableWindow(matching_lines_, read_only ? FALSE : TRUE);
  EnableWindow(encoding_box_, read_only ? FALSE : TRUE);
  EnableWindow(documents_, !read_only && DocumentsSupported() ? TRUE : FALSE);
  for (HWND box : comparison_boxes_) EnableWindow(box, read_only ? FALSE : TRUE);
  EnableWindow(regex_, read_only ? FALSE : TRUE);
  EnableWindow(several_words_, read_only ? FALSE : TRUE);
  EnableWindow(archives_, !read_only && ArchivesSupported() ? TRUE : FALSE);
  EnableWindow(preview_box_, read_only ? FALSE : TRUE);
  // A search that ended may have changed what the selected line names.
  if (!read_only) {
    preview_.Forget();
    UpdatePreview();
  }
}

void MainWindow::SetStatusText(std::string_view text) { SetWindowTextUtf8(status_, text); }

void MainWindow::ProcessEvents() {
  MSG message;
  for (int i = 0; i < kMessagesPerLook && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_QUIT) {
      // Not ours to end the loop here: it is the message loop's, later.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    DispatchWindowMessage(*this, message);
  }
}

void MainWindow::CloseSoon() { PostMessageW(window_, WM_CLOSE, 0, 0); }

bool MainWindow::RecentListIsOpen() const {
  return std::any_of(recent_lists_.begin(), recent_lists_.end(),
                     [](const auto& list) { return list.second->IsOpen(); });
}

void MainWindow::RecentInputsChanged() {
  for (const auto& [kind, list] : recent_lists_) list->SetValues(session_->Recent().Of(kind));
}

// The line under a point of the log: the character under the point, when
// the point is on that character's row (a wrapped line takes several), and
// the log's line is the number of line ends before it.
LogLineTarget MainWindow::TargetAt(POINT at) {
  const HWND log = memo1_handle_;
  POINTL point{at.x, at.y};
  const LRESULT index = SendMessageW(log, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point));
  if (index < 0) return {};
  const LRESULT row = SendMessageW(log, EM_EXLINEFROMCHAR, 0, index);
  const LRESULT rows = SendMessageW(log, EM_GETLINECOUNT, 0, 0);
  const auto top_of = [&](LRESULT of_row) {
    POINTL top{};
    SendMessageW(log, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&top),
                 SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(of_row), 0));
    return top.y;
  };
  const LONG top = top_of(row);
  LONG bottom;
  if (row + 1 < rows) {
    bottom = top_of(row + 1);
  } else {
    const HDC dc = GetDC(log);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(log, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(log, dc);
    bottom = top + metrics.tmHeight;
  }
  if (at.y < top || at.y >= bottom) return {};
  const std::wstring text = LogText(log);
  const std::size_t position = std::min(static_cast<std::size_t>(index), text.size());
  const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position),
                               L'\r');
  return LogLineTargetAt(*memo1_, session_->Form().Shown(), static_cast<int>(line),
                         file_system_);
}

std::string MainWindow::ChooseExportFile() {
  if (choose_export_file_) return choose_export_file_();
  std::string chosen;
  IFileSaveDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&dialog)))) {
    const std::wstring text_files = WideFromUtf8("文本文件");
    const std::wstring all_files = WideFromUtf8("所有文件");
    const COMDLG_FILTERSPEC types[] = {
        {text_files.c_str(), L"*.txt"}, {L"CSV", L"*.csv"}, {all_files.c_str(), L"*.*"}};
    dialog->SetFileTypes(3, types);
    // The type chosen gives a name without one its extension.
    dialog->SetDefaultExtension(L"txt");
    dialog->SetTitle(WideFromUtf8(kExportResultsAction).c_str());
    chosen = ChosenPath(*dialog, window_);
    dialog->Release();
  }
  return chosen;
}

HMENU MainWindow::LogMenuAt(POINT at) {
  const HWND log = memo1_handle_;
  const bool read_only = (GetWindowLongW(log, GWL_STYLE) & ES_READONLY) != 0;
  DWORD selection_start = 0;
  DWORD selection_end = 0;
  SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
               reinterpret_cast<LPARAM>(&selection_end));
  const bool selected = selection_start != selection_end;
  const bool can_paste = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
  const LogLineTarget target = TargetAt(at);
  const bool result = target.kind != LogLineTarget::kNone;
  const HMENU menu = CreatePopupMenu();
  const auto add = [&](UINT id, const std::wstring& text, bool enabled) {
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text.c_str());
  };
  add(kUndo, L"&Undo", !read_only && SendMessageW(log, EM_CANUNDO, 0, 0) != 0);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kCut, L"Cu&t", !read_only && selected);
  add(kCopy, L"&Copy", selected);
  add(kPaste, L"&Paste", !read_only && can_paste);
  add(kDelete, L"&Delete", !read_only && selected);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kSelectAll, L"Select &All", GetWindowTextLengthW(log) > 0);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < kFoundFileMenu.size(); ++i) {
    add(kOpenFile + static_cast<UINT>(i), WideFromUtf8(kFoundFileMenu[i].text), result);
  }
  add(kCopyMatchingLine, WideFromUtf8(kCopyMatchingLineAction),
      target.kind == LogLineTarget::kMatchingLine);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Not while a search runs: the dialog would hold it up.
  add(kExportResults, WideFromUtf8(kExportResultsAction), !session_->IsSearching());
  return menu;
}

void MainWindow::RunLogCommand(UINT command, POINT at) {
  const HWND log = memo1_handle_;
  switch (command) {
    case kUndo: SendMessageW(log, EM_UNDO, 0, 0); return;
    case kCut: SendMessageW(log, WM_CUT, 0, 0); return;
    case kCopy: SendMessageW(log, WM_COPY, 0, 0); return;
    case kPaste: SendMessageW(log, WM_PASTE, 0, 0); return;
    case kDelete: SendMessageW(log, WM_CLEAR, 0, 0); return;
    case kSelectAll: SendMessageW(log, EM_SETSEL, 0, -1); return;
    default: break;
  }
  if (command == kExportResults) {
    const std::string file_name = ChooseExportFile();
    if (!file_name.empty()) {
      report_.Run(
          [&] { ExportResults(file_system_, *memo1_, session_->Form().Shown(), file_name); });
    }
    return;
  }
  const LogLineTarget target = TargetAt(at);
  if (target.kind == LogLineTarget::kNone) return;
  if (command >= kOpenFile && command < kOpenFile + kFoundFileMenu.size()) {
    (actions_->*kFoundFileMenu[command - kOpenFile].act)(target.path);
  }
  if (command == kCopyMatchingLine && target.kind == LogLineTarget::kMatchingLine) {
    actions_->CopyText(target.text);
  }
}

namespace {

// TakeClipboardMessage handles, for a rich edit, what would move formatted
// text through the clipboard: what leaves the box is its plain text, and
// what comes in is too. True when `message` was one of those.
bool TakeClipboardMessage(HWND box, UINT message, WPARAM w) {
  const bool read_only = (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) != 0;
  switch (message) {
    case WM_COPY:
      CopyPlainText(box);
      return true;
    case WM_CUT:
      CopyPlainText(box);
      if (!read_only) SendMessageW(box, WM_CLEAR, 0, 0);
      return true;
    case WM_PASTE:
      if (!read_only) SendMessageW(box, EM_PASTESPECIAL, CF_UNICODETEXT, 0);
      return true;
    case WM_KEYDOWN: {
      // The rich edit's own keys for the clipboard would carry formats.
      const bool control = GetKeyState(VK_CONTROL) < 0;
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      UINT clipboard = 0;
      if ((control && w == 'C') || (control && w == VK_INSERT)) clipboard = WM_COPY;
      if ((control && w == 'X') || (shift && w == VK_DELETE)) clipboard = WM_CUT;
      if ((control && w == 'V') || (shift && w == VK_INSERT)) clipboard = WM_PASTE;
      if (clipboard == 0) return false;
      SendMessageW(box, clipboard, 0, 0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

LRESULT CALLBACK MainWindow::PreviewProcedure(HWND text, UINT message, WPARAM w, LPARAM l,
                                              UINT_PTR, DWORD_PTR) {
  if (TakeClipboardMessage(text, message, w)) return 0;
  return DefSubclassProc(text, message, w, l);
}

LRESULT CALLBACK MainWindow::LogProcedure(HWND log, UINT message, WPARAM w, LPARAM l,
                                          UINT_PTR, DWORD_PTR self_data) {
  auto* self = reinterpret_cast<MainWindow*>(self_data);
  try {
    if (TakeClipboardMessage(log, message, w)) return 0;
    switch (message) {
      case WM_CONTEXTMENU: {
        POINT screen{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        if (l == -1) {  // from the keyboard: at the caret
          GetCaretPos(&screen);
          ClientToScreen(log, &screen);
        }
        POINT at = screen;
        ScreenToClient(log, &at);
        SetFocus(log);
        const HMENU menu = self->LogMenuAt(at);
        const UINT command = static_cast<UINT>(TrackPopupMenu(
            menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, log, nullptr));
        DestroyMenu(menu);
        if (command != 0) self->RunLogCommand(command, at);
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        const LogLineTarget target = self->TargetAt(at);
        if (target.kind == LogLineTarget::kPath) {
          self->actions_->ShowInFolder(target.path);
          return 0;
        }
        // A matching line opens its file.
        if (target.kind != LogLineTarget::kNone) {
          self->actions_->Open(target.path);
          return 0;
        }
        break;
      }
      default:
        break;
    }
  } catch (...) {
    self->report_.ReportCurrentException();
    return 0;
  }
  return DefSubclassProc(log, message, w, l);
}

void DispatchWindowMessage(MainWindow& window, MSG& message) {
  const HWND handle = window.Handle();
  // Escape anywhere in the window goes to the session, which stops a
  // running search and otherwise does nothing (the log, a multi-line box,
  // would otherwise take Escape as a request to close the window). A box's
  // open list of recent inputs takes it first, to close.
  if (handle != nullptr && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
      (message.hwnd == handle || IsChild(handle, message.hwnd)) &&
      !window.RecentListIsOpen()) {
    window.Session().Escape();
    return;
  }
  // F3 and Shift+F3 anywhere in the window go from hit to hit in the preview.
  if (handle != nullptr && message.message == WM_KEYDOWN && message.wParam == VK_F3 &&
      (message.hwnd == handle || IsChild(handle, message.hwnd))) {
    window.MoveToHit(GetKeyState(VK_SHIFT) >= 0);
    return;
  }
  // Tab and Shift+Tab move between the controls, as in a dialog.
  if (handle != nullptr && IsDialogMessageW(handle, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void RunMessageLoop(MainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchWindowMessage(window, message);
}

}  // namespace kw::win32
