// start_up.h: how the Windows program kwsearch.exe starts and ends.
//
// RunKwsearch is the whole program, in this order:
//   1. the system's common controls (version 6, by the manifest);
//   2. the error report, with the task dialog and the program's title;
//   3. the main window, created at the screen's resolution (its creation
//      runs FormCreate, whose errors are shown before the window is); then
//      the command line: `kwsearch FOLDER` puts FOLDER into the folder box,
//      more than one word is an error shown before the window
//      (SearchSession::TakeArguments);
//   4. show the window and run the message loop until it is closed.
// It returns the process's exit code: 0 when the window was closed, 217
// after OK on an error that escaped all this outside every handler. Abort
// in the error dialog ends the process at once with 0.
//
//   int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
//     return kw::win32::RunKwsearch(show);
//   }
#pragma once

#include <string>
#include <vector>

namespace kw::win32 {

int RunKwsearch(int show_command);

// ApplicationTitle is the executable's file name without folder and
// extension: "kwsearch" for C:\Tools\kwsearch.exe.
std::string ApplicationTitle();

// ProgramPath is the running executable's full path.
std::wstring ProgramPath();

// CommandLineWords are the words of `command_line` after the program's
// name, split and unquoted as the system's programs do (CommandLineToArgvW),
// in UTF-8; a word's last quote, which no Windows name holds, is the
// backslash that escaped it (Explorer's "%V" of a drive's root, "C:\").
std::vector<std::string> CommandLineWords(const wchar_t* command_line);

// ScreenPpi is the screen's resolution in pixels per inch, as a process
// that declares itself DPI aware sees it.
int ScreenPpi();

}  // namespace kw::win32
