// window_log: the Qt window's whole search beside kwsearch-cli when a
// search finds many files, and what the window does meanwhile.
//
// On trees it generates (in a temporary folder, removed at the end), the
// real window (kw::qt::MainWindow, on the platform Qt is given, offscreen
// by default) is driven as the user drives it: its "zj.ini" names the
// folder, the keyword and the mask, a click on its button starts the
// search, and the time runs from the click until the search has ended and
// the window has drawn its log. Beside it, kwsearch-cli (the program given
// with --cli) on the same search, its output to /dev/null, its start
// included; runs interleaved, the medians kept.
//
//   many   FILES files (100,000 by default) that each hold the keyword:
//          the window beside `kwsearch-cli --log`;
//   lines  FILES / 5 files that each hold it on 7 lines, "显示匹配行"
//          ticked: the window beside `kwsearch-cli --log -n`.
//
// During more searches of "many", on every core and on one job (where the
// results come more slowly, for longer): the longest the window left its
// events waiting from the click until it had drawn the end (a timer that
// asks to tick every 5 ms notes the longest gap, the last batch included); a
// click on the button at a third of the search's time, and the time until
// the search has stopped (the longest of the runs); the log's inserts (its
// document's changes). And the process's resident memory before and after
// the first search, beside the size of the log's text (UTF-16).
//
// Prints one "name value" line per figure, for bench/run:
//   many_window_ms, many_cli_ms, lines_window_ms, lines_cli_ms,
//   {cores,one}_longest_wait_ms, {cores,one}_stop_ms, {cores,one}_inserts,
//   results, memory_growth_kib, text_kib
//
//   window_log --cli build/bin/kwsearch-cli [--files N] [--runs R]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "app/window/error_report.h"
#include "app/window/option_column.h"
#include "app/window/search_session.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "search/search.h"

namespace kw::bench {
namespace {

using qt::KwApplication;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::string_view kKeyword = "kwsearch_marker";

struct Settings {
  int files = 100000;
  int runs = 5;
  std::string cli;
};

// MakeTree writes `files` files in folders of 1,000; each holds the keyword
// on `hits` of its lines.
void MakeTree(const std::filesystem::path& root, int files, int hits) {
  std::string text;
  for (int line = 0; line < 24; ++line) {
    text += line < hits ? "  call(kwsearch_marker, " + std::to_string(line) + ");\n"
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

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0;
  long pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class PrintingDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return ErrorChoice::kOk;
  }
};

// What one search in the window showed.
struct WindowRun {
  double ms = 0;
  double longest_wait_ms = 0;
  double stop_ms = -1;  // from the click that stops it, when one was given
  int inserts = 0;
  int results = 0;
  long memory_growth_kib = 0;
  long text_kib = 0;
};

// SearchInWindow runs one search in a new window over `folder` and returns
// what it measured. With `stop_after` above zero, another thread clicks the
// button that much after the start, as the user would.
WindowRun SearchInWindow(KwApplication& app, const std::string& folder, bool matching_lines,
                         int jobs = DefaultJobs(),
                         std::chrono::milliseconds stop_after = std::chrono::milliseconds(0)) {
  std::ofstream("zj.ini", std::ios::binary)
      << folder << "\r\n" << kKeyword << "\r\n" << "*.c" << "\r\n";
  std::filesystem::remove("zj-options.ini");
  WindowRun run;
  qt::MainWindow window(app.Report(), platform::NativeFileSystem(), 96, kKeepAliveInterval, jobs);
  window.show();
  QCoreApplication::processEvents();
  auto* button = window.findChild<QPushButton*>("Button1");
  auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
  window.findChild<QCheckBox*>(QString::fromUtf8(kMatchingLinesBox.name.data(), static_cast<qsizetype>(kMatchingLinesBox.name.size())))->setChecked(matching_lines);
  QObject::connect(memo->document(), &QTextDocument::contentsChange,
                   [&run](int, int, int) { ++run.inserts; });

  // The longest time the window's events waited: the gaps of a timer that
  // asks to tick every 5 ms.
  QTimer ticker;
  Clock::time_point last_tick;
  double longest = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, Milliseconds(now - last_tick).count());
    last_tick = now;
  });
  ticker.start(5);

  std::thread user;
  Clock::time_point stop_clicked;
  if (stop_after.count() > 0) {
    user = std::thread([&] {
      std::this_thread::sleep_for(stop_after);
      stop_clicked = Clock::now();
      QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
    });
  }
  const long memory_before = ResidentKiB();
  const Clock::time_point start = Clock::now();
  last_tick = start;
  run.inserts = 0;
  button->click();
  const Clock::time_point searched = Clock::now();
  // The log drawn as it stands at the end.
  QCoreApplication::processEvents();
  run.ms = Milliseconds(Clock::now() - start).count();
  ticker.stop();
  if (user.joinable()) {
    user.join();
    const std::string last = window.Form().Memo1().Line(window.Form().Memo1().Count() - 1);
    if (last == kStopLine) run.stop_ms = Milliseconds(searched - stop_clicked).count();
  }
  run.longest_wait_ms = longest;
  run.memory_growth_kib = ResidentKiB() - memory_before;
  run.results = window.Form().Memo1().Count() - 2;
  run.text_kib = static_cast<long>(memo->document()->characterCount()) * 2 / 1024;
  return run;
}

double CliSearch(const std::string& cli, const std::string& folder, bool lines) {
  const std::string command = "'" + cli + "' --log " + (lines ? "-n " : "") + "'" + folder +
                              "' '" + std::string(kKeyword) + "' '*.c' >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Milliseconds(Clock::now() - start).count();
}

int Run(KwApplication& app, const Settings& settings) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("kwsearch-window-log-" + std::to_string(getpid()));
  const std::string many = (root / "many").string();
  const std::string lines = (root / "lines").string();
  MakeTree(many, settings.files, 1);
  MakeTree(lines, settings.files / 5, 7);
  std::filesystem::create_directories(root / "run");
  std::filesystem::current_path(root / "run");
  std::fprintf(stderr, "window_log: %d files and %d with 7 matching lines; %d runs\n",
               settings.files, settings.files / 5, settings.runs);

  // The first window of the process: its memory is not some other's
  // memory given back.
  const WindowRun first = SearchInWindow(app, many, false);
  std::printf("results %d\nmemory_growth_kib %ld\ntext_kib %ld\n", first.results,
              first.memory_growth_kib, first.text_kib);
  for (const bool with_lines : {false, true}) {
    const std::string& folder = with_lines ? lines : many;
    SearchInWindow(app, folder, with_lines);  // warm the cache
    CliSearch(settings.cli, folder, with_lines);
    std::vector<double> window_ms, cli_ms;
    for (int run = 0; run < settings.runs; ++run) {
      // Interleaved, and the order flips each run.
      if (run % 2 == 0) {
        window_ms.push_back(SearchInWindow(app, folder, with_lines).ms);
        cli_ms.push_back(CliSearch(settings.cli, folder, with_lines));
      } else {
        cli_ms.push_back(CliSearch(settings.cli, folder, with_lines));
        window_ms.push_back(SearchInWindow(app, folder, with_lines).ms);
      }
    }
    const char* group = with_lines ? "lines" : "many";
    std::printf("%s_window_ms %.1f\n%s_cli_ms %.1f\n", group, Median(window_ms), group,
                Median(cli_ms));
    std::fflush(stdout);
  }

  for (const int jobs : {DefaultJobs(), 1}) {
    const char* name = jobs == 1 ? "one" : "cores";
    const WindowRun plain = SearchInWindow(app, many, false, jobs);
    std::printf("%s_longest_wait_ms %.1f\n%s_inserts %d\n", name, plain.longest_wait_ms, name,
                plain.inserts);
    const auto third = std::chrono::milliseconds(static_cast<long>(plain.ms / 3) + 1);
    std::vector<double> stops;
    for (int run = 0; run < settings.runs; ++run) {
      const WindowRun stopped = SearchInWindow(app, many, false, jobs, third);
      if (stopped.stop_ms >= 0) stops.push_back(stopped.stop_ms);
    }
    std::printf("%s_stop_ms %.1f\n", name,
                stops.empty() ? -1.0 : *std::max_element(stops.begin(), stops.end()));
    std::fflush(stdout);
  }
  std::filesystem::current_path(std::filesystem::temp_directory_path());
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
  if (settings.cli.empty() || settings.files < 5 || settings.runs < 1) {
    std::fprintf(stderr, "usage: window_log --cli PATH [--files N] [--runs R]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kw::qt::UseOwnDpiScaling();
  kw::bench::PrintingDialog dialog;
  kw::qt::KwApplication app(argc, argv, dialog);
  return kw::bench::Run(app, settings);
}
