// kwsearch.exe: the window that finds the files in a folder tree whose text
// holds a keyword. The program reads no command line.
#include <windows.h>

#include "app/win32/start_up.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  return kw::win32::RunKwsearch(show_command);
}
