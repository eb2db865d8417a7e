// main_window.h: the main window of the Windows program, built with the
// system's own controls from the form description.
//
// MainWindow creates the window and its seven controls as
// kForm1Description gives them (EDIT for the boxes, a multi-line EDIT with
// word wrap and a vertical scroll bar for the results log, BUTTON, STATIC
// for the captions), scaled from 96 pixels per inch to `screen_ppi`, in the
// system's message font, with the tab order of the description. It runs
// the shared window logic (TForm1) on them: FormCreate while the window is
// created and before it is shown, Button1Click on each click of the
// button, FormClose when the user closes the window. Whatever escapes the
// handling of a message goes to the error report, and the program goes on.
//
// Closing the window ends the message loop (PostQuitMessage) once FormClose
// has succeeded; if it fails, the window stays open. While a search runs,
// the window repaints (the results show up as they are found) but takes no
// input: clicks and keys wait in the queue until the search is over, and
// so does a request to close the window.
//
//   kw::win32::MainWindow window(report, kw::platform::NativeFileSystem(), 96);
//   window.Show(SW_SHOWDEFAULT);
//   kw::win32::RunMessageLoop(window);
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/responsive_file_system.h"
#include "platform/file_system.h"

namespace kw::win32 {

class MainWindow final : private FormControls {
 public:
  // The report and the file system must outlive the window.
  MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }
  // Control is the control that the form description names ("Edit1", ...).
  HWND Control(std::string_view name) const;
  TForm1& Form() { return *form_; }

  // Show makes the window visible, brings it to the front and puts the
  // focus on the first control in the tab order.
  void Show(int show_command);

 private:
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);
  void CreateControls(int screen_ppi);
  void OnButton1Click();
  void OnClose();
  void KeepAlive();

  TextBox& Edit1() override { return *edit1_; }
  TextBox& Edit2() override { return *edit2_; }
  TextBox& Edit3() override { return *edit3_; }
  ResultsLog& Memo1() override { return *memo1_; }

  ErrorReport& report_;
  HWND window_ = nullptr;
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  std::map<std::string, HWND, std::less<>> controls_;
  HWND button1_ = nullptr;
  HWND focused_ = nullptr;  // the control that gets the focus back
  std::unique_ptr<EditBox> edit1_;
  std::unique_ptr<EditBox> edit2_;
  std::unique_ptr<EditBox> edit3_;
  std::unique_ptr<EditLog> memo1_;
  ResponsiveFileSystem file_system_;
  std::unique_ptr<TForm1> form_;
  bool searching_ = false;
  bool close_requested_ = false;
};

// RunMessageLoop dispatches the thread's messages, with the keyboard
// navigation of a dialog (Tab, Shift+Tab) in `window`, until the window has
// been closed.
void RunMessageLoop(MainWindow& window);

}  // namespace kw::win32
