/*
 * console_entry.c: the Windows entry point of kwsearch's console programs.
 *
 * kwsearch-cli's main() takes its arguments as UTF-8 and writes UTF-8 bytes,
 * as on Linux. Windows hands a program its command line as UTF-16 and would
 * give main() the arguments in the ANSI code page, where a folder such as
 * "D:\数据" cannot be written; it would also turn every LF written to
 * standard output into CR LF. So the program starts here, in wmain (linked
 * with -municode): the arguments are converted to UTF-8, standard output and
 * standard error pass bytes through unchanged, and a console shows UTF-8
 * while the program runs. Then main() runs as usual.
 *
 * This file is C, where a program may call its own main().
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv);

static UINT previous_output_code_page;

static void RestoreConsole(void) {
  if (previous_output_code_page != 0) SetConsoleOutputCP(previous_output_code_page);
}

static char* Utf8FromWide(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* narrow = malloc(bytes > 0 ? (size_t)bytes : 1);
  if (narrow == NULL) return NULL;
  narrow[0] = '\0';
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, bytes, NULL, NULL);
  return narrow;
}

int wmain(int argc, wchar_t** wide_argv) {
  char** argv = calloc((size_t)argc + 1, sizeof *argv);
  if (argv == NULL) return 2;
  for (int i = 0; i < argc; ++i) {
    argv[i] = Utf8FromWide(wide_argv[i]);
    if (argv[i] == NULL) return 2;
  }

  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (GetConsoleWindow() != NULL) {
    previous_output_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    atexit(RestoreConsole);
  }
  /* argv stays allocated while main() runs, as the system's own would. */
  return main(argc, argv);
}
