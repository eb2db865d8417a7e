// window_log_win32: the Windows window's whole search beside kwsearch-cli.exe
// when a search finds many files (run under Wine, or on Windows).
//
// As bench/window_log.cpp does for the Qt window: on a tree it generates
// (FILES files that each hold the keyword, in folders of 1,000; removed at
// the end), the real window (kw::win32::MainWindow) is created over a
// "zj.ini" that names the search, its button is clicked, and the time runs
// until the search has ended and the window has drawn its log; beside it,
// kwsearch-cli.exe --log on the same search, its start included. Runs
// interleaved, medians; then the longest the window's messages waited
// during one more search (a timer that asks for every 5 ms), and its
// inserts into the log (EN_CHANGE notifications). Then, on FILES / 5 files
// that each hold the keyword on 7 lines, with "显示匹配行" ticked (each hit
// marked), the window beside kwsearch-cli.exe --log -n.
//
// Prints one "name value" line per figure:
//   many_window_ms, many_cli_ms, longest_wait_ms, inserts, results,
//   lines_window_ms, lines_cli_ms
//
//   window_log_win32 --cli kwsearch-cli.exe [--files N] [--runs R]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "tests/support/run_program.h"

namespace kw::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::string_view kKeyword = "kwsearch_marker";

struct Settings {
  int files = 20000;
  int runs = 5;
  std::string cli;
};

// MakeTree writes `files` files that hold the keyword on `hits` of their
// 24 lines.
void MakeTree(const std::filesystem::path& root, int files, int hits = 1) {
  std::string text;
  for (int line = 0; line < 24; ++line) {
    text += line % (24 / hits) == 0 && line / (24 / hits) < hits
                ? "  call(kwsearch_marker, " + std::to_string(line) + ");\n"
                : "  int value_" + std::to_string(line) + " = compute();\n";
  }
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path folder = root / ("d" + std::to_string(i / 1000));
    if (i % 1000 == 0) std::filesystem::create_directories(folder);
    std::ofstream(folder / ("file" + std::to_string(i) + ".c"), std::ios::binary) << text;
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

class PrintingDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return ErrorChoice::kOk;
  }
};

struct WindowRun {
  double ms = 0;
  double longest_wait_ms = 0;
  int inserts = 0;
  int results = 0;
};

// The timer and the log's changes reach the bench through these.
Clock::time_point last_tick;
double longest_wait = 0;
int log_changes = 0;
WNDPROC original_log_procedure = nullptr;
HWND watched_log = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  const Clock::time_point now = Clock::now();
  longest_wait = std::max(longest_wait, Milliseconds(now - last_tick).count());
  last_tick = now;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

WindowRun SearchInWindow(const std::string& folder, bool matching_lines = false) {
  std::ofstream("zj.ini", std::ios::binary)
      << folder << "\r\n" << kKeyword << "\r\n" << "*.c" << "\r\n";
  std::ofstream("zj-options.ini", std::ios::binary)
      << "matching_lines=" << (matching_lines ? "1" : "0") << "\r\n";
  PrintingDialog dialog;
  ErrorReport report(dialog, "window_log_win32");
  WindowRun run;
  {
    win32::MainWindow window(report, platform::NativeFileSystem(), 96);
    window.Show(SW_SHOWNORMAL);
    Pump();
    const HWND log = window.Control("Memo1");
    const HWND button = window.Control("Button1");
    // EN_CHANGE comes to the window for each change of the log's text; a
    // count of the log's WM_SETTEXT and EM_REPLACESEL is the same figure
    // without reaching into the window's procedure.
    watched_log = log;
    log_changes = 0;
    original_log_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m == EM_REPLACESEL) ++log_changes;
          return CallWindowProcW(original_log_procedure, h, m, w, l);
        })));
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, &Tick);
    longest_wait = 0;
    const Clock::time_point start = Clock::now();
    last_tick = start;
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    UpdateWindow(window.Handle());
    RedrawWindow(log, nullptr, nullptr, RDW_UPDATENOW);
    run.ms = Milliseconds(Clock::now() - start).count();
    KillTimer(nullptr, timer);
    run.longest_wait_ms = longest_wait;
    run.inserts = log_changes;
    run.results = static_cast<int>(SplitLines(win32::WindowTextUtf8(log)).size()) - 2;
    SetWindowLongPtrW(log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_log_procedure));
  }
  Pump();
  return run;
}

double CliSearch(const std::string& cli, const std::string& folder, bool lines = false) {
  const Clock::time_point start = Clock::now();
  std::vector<std::string> command = {cli, "--log"};
  if (lines) command.push_back("-n");
  for (const std::string& word : {folder, std::string(kKeyword), std::string("*.c")}) {
    command.push_back(word);
  }
  const testing::ProgramResult result = testing::RunProgram(command);
  if (result.exit_code != 0) std::fprintf(stderr, "kwsearch-cli failed: %s\n", result.err.c_str());
  return Milliseconds(Clock::now() - start).count();
}

int Run(const Settings& settings) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("kwsearch-window-log-" + std::to_string(GetCurrentProcessId()));
  const std::string many = (root / "many").string();
  MakeTree(many, settings.files);
  std::filesystem::create_directories(root / "run");
  std::filesystem::current_path(root / "run");
  std::fprintf(stderr, "window_log_win32: %d files; %d runs\n", settings.files, settings.runs);
  SearchInWindow(many);  // warm the cache
  CliSearch(settings.cli, many);
  std::vector<double> window_ms, cli_ms;
  for (int run = 0; run < settings.runs; ++run) {
    if (run % 2 == 0) {
      window_ms.push_back(SearchInWindow(many).ms);
      cli_ms.push_back(CliSearch(settings.cli, many));
    } else {
      cli_ms.push_back(CliSearch(settings.cli, many));
      window_ms.push_back(SearchInWindow(many).ms);
    }
  }
  const WindowRun last = SearchInWindow(many);
  std::printf("many_window_ms %.1f\nmany_cli_ms %.1f\nlongest_wait_ms %.1f\ninserts %d\n"
              "results %d\n",
              Median(window_ms), Median(cli_ms), last.longest_wait_ms, last.inserts, last.results);
  const std::string lines = (root / "lines").string();
  MakeTree(lines, settings.files / 5, 7);
  SearchInWindow(lines, true);  // warm the cache
  std::vector<double> lines_window_ms, lines_cli_ms;
  for (int run = 0; run < settings.runs; ++run) {
    lines_window_ms.push_back(SearchInWindow(lines, true).ms);
    lines_cli_ms.push_back(CliSearch(settings.cli, lines, true));
  }
  std::printf("lines_window_ms %.1f\nlines_cli_ms %.1f\n", Median(lines_window_ms),
              Median(lines_cli_ms));
  std::filesystem::current_path(root.parent_path());
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace kw::bench

int main(int argc, char** argv) {
  kw::bench::Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--files") settings.files = std::atoi(argv[i + 1]);
    else if (option == "--runs") settings.runs = std::atoi(argv[i + 1]);
    else if (option == "--cli") settings.cli = argv[i + 1];
  }
  if (settings.cli.empty() || settings.files < 1 || settings.runs < 1) {
    std::fprintf(stderr, "usage: window_log_win32 --cli PATH [--files N] [--runs R]\n");
    return 2;
  }
  return kw::bench::Run(settings);
}
