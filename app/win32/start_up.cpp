#include "app/win32/start_up.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "app/win32/main_window.h"
#include "app/win32/task_dialog_error_dialog.h"
#include "app/window/error_report.h"
#include "platform/file_system.h"
#include "platform/win32/wide_text.h"

namespace kw::win32 {

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::vector<std::string> CommandLineWords(const wchar_t* command_line) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return words;
  for (int i = 1; i < count; ++i) {
    std::wstring word = arguments[i];
    // Explorer names a drive's root as "C:\", so the command "%V" in
    // quotes arrives as "C:\" and its backslash escapes the closing quote.
    // No Windows name holds a quote: a last one is that backslash.
    if (!word.empty() && word.back() == L'"') word.back() = L'\\';
    words.push_back(platform::win32::Utf8FromWide(word));
  }
  LocalFree(arguments);
  return words;
}

std::string ApplicationTitle() {
  const std::wstring path = ProgramPath();
  if (path.empty()) return std::string();
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return platform::win32::Utf8FromWide(name);
}

int ScreenPpi() {
  const HDC screen = GetDC(nullptr);
  const int ppi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return ppi > 0 ? ppi : 96;
}

int RunKwsearch(int show_command) {
  INITCOMMONCONTROLSEX common_controls{sizeof common_controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common_controls);
  TaskDialogErrorDialog dialog;
  ErrorReport report(dialog, ApplicationTitle());
  return RunMainBody(report, [&] {
    MainWindow window(report, platform::NativeFileSystem(), ScreenPpi());
    // Shown, as FormCreate's errors are, before the window.
    window.Session().TakeArguments(CommandLineWords(GetCommandLineW()));
    dialog.SetOwner(window.Handle());
    window.Show(show_command);
    RunMessageLoop(window);
  });
}

}  // namespace kw::win32
