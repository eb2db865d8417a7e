#include "app/win32/main_window.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/window/form_description.h"
#include "common/text_lines.h"
#include "platform/win32/wide_text.h"
#include "search/search.h"

namespace kw::win32 {

namespace {

using platform::win32::WideFromUtf8;

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // sizeable, with minimise and maximise
// Enter and Escape in a box send the commands IDOK (1) and IDCANCEL (2),
// which nothing here answers; the controls' own ids start above them.
constexpr int kFirstControlId = 100;
// The window repaints at least this often while a search runs.
constexpr std::chrono::milliseconds kRepaintInterval{50};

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
      return {L"EDIT", style, WS_EX_CLIENTEDGE};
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

HICON LoadMainIcon(int size_metric) {
  const int size = GetSystemMetrics(size_metric);
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size,
                                       size, LR_DEFAULTCOLOR));
}

}  // namespace

MainWindow::MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi)
    : report_(report), file_system_(file_system, kRepaintInterval, [this] { KeepAlive(); }) {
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
  CreateControls(screen_ppi);

  edit1_ = std::make_unique<EditBox>(Control("Edit1"));
  edit2_ = std::make_unique<EditBox>(Control("Edit2"));
  edit3_ = std::make_unique<EditBox>(Control("Edit3"));
  memo1_ = std::make_unique<EditLog>(Control("Memo1"));
  // The search scans on every core; the window's thread walks and waits
  // meanwhile, and keeps the window painted from there.
  SearchOptions search_options;
  search_options.jobs = DefaultJobs();
  search_options.keep_alive = [this] { file_system_.KeepAliveIfDue(); };
  form_ = std::make_unique<TForm1>(static_cast<FormControls&>(*this), file_system_,
                                   std::move(search_options));
  // As the window is created: an error is reported, and creation goes on.
  report_.Run([this] { form_->FormCreate(); });
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

HWND MainWindow::Control(std::string_view name) const {
  const auto found = controls_.find(name);
  if (found == controls_.end()) {
    throw std::logic_error("The window's description has no control " + std::string(name));
  }
  return found->second;
}

void MainWindow::CreateControls(int screen_ppi) {
  const FormDescription& form = kForm1Description;
  const auto scale = [&](int pixels) { return ScaleToPpi(pixels, screen_ppi, form.design_ppi); };
  const HINSTANCE instance = GetModuleHandleW(nullptr);

  std::vector<std::pair<int, HWND>> tab_stops;
  int id = kFirstControlId;
  for (const ControlDescription& control : form.controls) {
    const ControlStyle style = StyleOf(control);
    const bool tab_stop = control.tab_order != kNoTabStop;
    const std::wstring text = InitialText(control);
    const HWND handle = CreateWindowExW(
        style.extended_style, style.window_class, text.c_str(),
        WS_CHILD | WS_VISIBLE | style.style | (tab_stop ? WS_TABSTOP : 0), scale(control.left),
        scale(control.top), scale(control.width), scale(control.height), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    if (handle == nullptr) {
      throw std::runtime_error("The control " + std::string(control.name) + " cannot be created");
    }
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (control.control_class == ControlClass::kEdit ||
        control.control_class == ControlClass::kMemo) {
      // No limit: the boxes' default of 32,767 characters (30,000 in a
      // multi-line box) would cut a long folder text or the results.
      SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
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

  // Tab visits the controls in the order of the windows' stacking.
  std::sort(tab_stops.begin(), tab_stops.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  HWND previous = HWND_TOP;
  for (const auto& [order, handle] : tab_stops) {
    SetWindowPos(handle, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = handle;
  }
  if (!tab_stops.empty()) focused_ = tab_stops.front().second;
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
      if (HIWORD(w) == BN_CLICKED && l != 0 && reinterpret_cast<HWND>(l) == button1_) {
        OnButton1Click();
        return 0;
      }
      break;  // IDOK and IDCANCEL from Enter and Escape start nothing
    case WM_CLOSE:
      OnClose();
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

void MainWindow::OnButton1Click() {
  searching_ = true;
  report_.Run([this] { form_->Button1Click(); });
  searching_ = false;
  // A close requested meanwhile waited for the search (and for the error
  // dialog, if the search failed); it now takes its turn.
  if (close_requested_) {
    close_requested_ = false;
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
}

void MainWindow::OnClose() {
  if (searching_) {
    close_requested_ = true;
    return;
  }
  CloseAction action = CloseAction::kFree;
  const bool saved = report_.Run([&] { form_->FormClose(action); });
  if (saved && action != CloseAction::kNone) DestroyWindow(window_);
}

void MainWindow::KeepAlive() {
  if (!searching_) return;
  // Paint, but take no input: clicks and keys stay queued until the search
  // is over. Messages that other threads send are delivered here too.
  MSG message;
  for (int i = 0; i < 64 && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    DispatchMessageW(&message);
  }
}

void RunMessageLoop(MainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab move between the controls, as in a dialog.
    if (window.Handle() != nullptr && IsDialogMessageW(window.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace kw::win32
