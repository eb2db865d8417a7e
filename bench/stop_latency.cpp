// stop_latency: how long a stop takes to show, and what the window's status
// counting costs the search.
//
// On a tree it generates (in a temporary folder, removed at the end):
//
//   1. Stop latency. The window's search session runs a search for a
//      keyword that no file holds; another thread "clicks" the button after
//      a delay, as the user would. The click reaches the session at its
//      next look at the window's events (every 50 ms, as in the window), and
//      the time until the button reads "查找" again is the latency the user
//      sees. Measured on one job and on every core, with the stop falling
//      among many small files and inside a large file; also the search
//      engine's own part (from setting the stop flag to SearchFolder's
//      return). Goal: under 100 ms from the click.
//   2. Counting cost. The same full search with and without a
//      SearchProgress, runs interleaved, on a warm cache; the ratio of the
//      medians. Goal: no difference beyond the run-to-run noise (the spread
//      of the runs without counting is printed beside it).
//   3. The window against the command line. The same full search through
//      the window's search session (its file system wrapper, its look at the
//      events every 50 ms, its status counting), through the search the
//      command line makes (SearchFolder on the native file system, in this
//      process) and through kwsearch-cli itself (the program given with
//      --cli, its output to /dev/null, its start included), runs
//      interleaved, on one job and on every core; the ratios of the
//      medians. Goal: the window takes at most 1.10 times the command
//      line's time.
//
//   stop_latency [--files N] [--runs R] [--big-mib M] [--cli PATH]
//
// Defaults are modest (8,000 files of 8 KiB, a 512 MiB sparse file, 5 runs)
// so that a run takes well under a minute on two cores.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/window/search_session.h"
#include "bench/source_text.h"
#include "common/results_log.h"
#include "common/text_box.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "search/search.h"
#include "search/walk/mask_source.h"

namespace kw::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Settings {
  int files = 8000;
  int runs = 5;
  int big_mib = 512;
  std::string cli;  // kwsearch-cli, for the window's comparison
};

// MakeTree writes `files` files of 8 KiB of source-like text in folders of
// 100, and one sparse file of `big_mib` MiB in a folder of its own.
void MakeTree(const std::filesystem::path& root, const Settings& settings) {
  Random random(7);
  const std::string text = MakeSourceText(random, 8 * 1024);
  for (int i = 0; i < settings.files; ++i) {
    // Names built by appending: GCC 12 warns wrongly of an overlap when a
    // literal is added to a temporary string here.
    std::string folder_name = "d";
    folder_name += std::to_string(i / 100);
    std::string file_name = "f";
    file_name += std::to_string(i);
    file_name += ".c";
    const std::filesystem::path folder = root / "small" / folder_name;
    if (i % 100 == 0) std::filesystem::create_directories(folder);
    std::ofstream(folder / file_name, std::ios::binary) << text;
  }
  std::filesystem::create_directories(root / "big");
  const std::filesystem::path big = root / "big" / "big.c";
  std::ofstream(big, std::ios::binary).close();
  std::filesystem::resize_file(big, static_cast<std::uintmax_t>(settings.big_mib) << 20);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Controls final : FormControls {
  TextBox& Edit1() override { return edit1; }
  TextBox& Edit2() override { return edit2; }
  TextBox& Edit3() override { return edit3; }
  ResultsLog& Memo1() override { return memo1; }
  PlainTextBox edit1{""};
  PlainTextBox edit2{kAbsentKeyword};
  PlainTextBox edit3{"*.c"};
  LineList memo1{""};
};

// ClickingView stands in for the window: the click that another thread
// gives arrives at the session's next look at the window's events; the
// time the button reads "查找" again is kept.
class ClickingView final : public SearchView {
 public:
  std::atomic<bool> clicked{false};
  SearchSession* session = nullptr;
  Clock::time_point caption_back;

  void SetButtonCaption(std::string_view caption) override {
    if (caption == kSearchCaption) caption_back = Clock::now();
  }
  void SetInputsReadOnly(bool) override {}
  void SetStatusText(std::string_view) override {}
  void ProcessEvents() override {
    if (clicked.exchange(false)) session->Button1Click();
  }
  void CloseSoon() override {}
};

class SilentDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return ErrorChoice::kOk;
  }
};

// ClickToShown runs one search in the session and clicks after `delay`;
// returns the milliseconds from the click to the button's caption, or -1
// when the search ended before the click.
double ClickToShown(const std::string& folder, int jobs, std::chrono::milliseconds delay) {
  Controls controls;
  controls.edit1.SetText(folder);
  ClickingView view;
  SilentDialog dialog;
  ErrorReport report(dialog, "stop_latency");
  SearchSessionOptions options;
  options.jobs = jobs;
  SearchSession session(view, report, controls, platform::NativeFileSystem(), options);
  view.session = &session;
  Clock::time_point clicked_at;
  std::thread user([&] {
    std::this_thread::sleep_for(delay);
    clicked_at = Clock::now();
    view.clicked = true;
  });
  session.Button1Click();
  user.join();
  if (controls.memo1.Line(controls.memo1.Count() - 1) != kStopLine) return -1;
  return Milliseconds(view.caption_back - clicked_at).count();
}

// EngineStop runs SearchFolder on a thread of its own and sets the stop
// flag after `delay`; returns the milliseconds until SearchFolder returned,
// or -1 when it ended before the stop.
double EngineStop(const std::string& folder, int jobs, std::chrono::milliseconds delay) {
  std::atomic<bool> stop{false};
  SearchOptions options;
  options.jobs = jobs;
  options.stop = &stop;
  LineList log;
  FixedMask mask("*.c");
  SearchEnd end = SearchEnd::kCompleted;
  Clock::time_point returned;
  std::thread search([&] {
    end = SearchFolder(platform::NativeFileSystem(), mask, log, folder, kAbsentKeyword, options);
    returned = Clock::now();
  });
  std::this_thread::sleep_for(delay);
  const Clock::time_point stopped_at = Clock::now();
  stop = true;
  search.join();
  if (end != SearchEnd::kStopped) return -1;
  return Milliseconds(returned - stopped_at).count();
}

// WindowSearch runs one full search in the window's search session, with
// nobody clicking; returns its milliseconds.
double WindowSearch(const std::string& folder, int jobs) {
  Controls controls;
  controls.edit1.SetText(folder);
  ClickingView view;
  SilentDialog dialog;
  ErrorReport report(dialog, "stop_latency");
  SearchSessionOptions options;
  options.jobs = jobs;
  SearchSession session(view, report, controls, platform::NativeFileSystem(), options);
  view.session = &session;
  const Clock::time_point start = Clock::now();
  session.Button1Click();
  return Milliseconds(Clock::now() - start).count();
}

// CliSearch runs kwsearch-cli on the same search; returns its milliseconds.
double CliSearch(const std::string& cli, const std::string& folder, int jobs) {
  const std::string command = "'" + cli + "' -j " + std::to_string(jobs) + " '" + folder +
                              "' '" + std::string(kAbsentKeyword) + "' '*.c' >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) == -1) return -1;
  return Milliseconds(Clock::now() - start).count();
}

double FullSearch(const std::string& folder, int jobs, bool counting) {
  SearchOptions options;
  options.jobs = jobs;
  SearchProgress progress;
  if (counting) options.progress = &progress;
  LineList log;
  FixedMask mask("*.c");
  const Clock::time_point start = Clock::now();
  SearchFolder(platform::NativeFileSystem(), mask, log, folder, kAbsentKeyword, options);
  return Milliseconds(Clock::now() - start).count();
}

void PrintLatencies(const char* what, const std::vector<double>& values) {
  std::printf("  median %6.1f ms   max %6.1f ms   (%zu stops)  %s\n", Median(values),
              Max(values), values.size(), what);
}

int Run(const Settings& settings) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kwsearch-stop-" + std::to_string(getpid()));
  MakeTree(root, settings);
  const std::string small = (root / "small").string();
  const std::string big = (root / "big").string();
  const int cores = DefaultJobs();
  std::printf("tree: %d files of 8 KiB, one sparse file of %d MiB; %d runs; %d cores\n",
              settings.files, settings.big_mib, settings.runs, cores);

  std::printf("stop latency (goal: under 100 ms from the click)\n");
  for (const int jobs : {1, cores}) {
    std::vector<double> click_small, click_big, engine_small, engine_big;
    for (int run = 0; run < settings.runs; ++run) {
      const auto delay = std::chrono::milliseconds(40 + 37 * run % 120);
      if (const double ms = ClickToShown(small, jobs, delay); ms >= 0) click_small.push_back(ms);
      if (const double ms = ClickToShown(big, jobs, delay); ms >= 0) click_big.push_back(ms);
      if (const double ms = EngineStop(small, jobs, delay); ms >= 0) engine_small.push_back(ms);
      if (const double ms = EngineStop(big, jobs, delay); ms >= 0) engine_big.push_back(ms);
    }
    std::printf(" %d job%s:\n", jobs, jobs == 1 ? "" : "s");
    PrintLatencies("click to \"查找\", among small files", click_small);
    PrintLatencies("click to \"查找\", inside the large file", click_big);
    PrintLatencies("stop flag to return, among small files", engine_small);
    PrintLatencies("stop flag to return, inside the large file", engine_big);
  }

  std::printf("status counting (goal: no difference beyond noise)\n");
  for (const int jobs : {1, cores}) {
    FullSearch(small, jobs, false);  // warm the cache
    std::vector<double> without, with;
    for (int run = 0; run < settings.runs; ++run) {
      // Interleaved, and the order flips each run.
      if (run % 2 == 0) {
        without.push_back(FullSearch(small, jobs, false));
        with.push_back(FullSearch(small, jobs, true));
      } else {
        with.push_back(FullSearch(small, jobs, true));
        without.push_back(FullSearch(small, jobs, false));
      }
    }
    const double spread = (Max(without) - *std::min_element(without.begin(), without.end())) /
                          Median(without);
    std::printf(" %d job%s: without %7.1f ms, with %7.1f ms (medians), ratio %.3f; "
                "run-to-run spread without: %.1f%%\n",
                jobs, jobs == 1 ? "" : "s", Median(without), Median(with),
                Median(with) / Median(without), 100 * spread);
  }
  if (!settings.cli.empty()) {
    std::printf("the window against kwsearch-cli (goal: at most 1.10 times its time)\n");
    for (const int jobs : {1, cores}) {
      WindowSearch(small, jobs);  // warm the cache
      std::vector<double> window, engine, cli;
      for (int run = 0; run < settings.runs; ++run) {
        if (run % 2 == 0) {
          window.push_back(WindowSearch(small, jobs));
          engine.push_back(FullSearch(small, jobs, false));
          cli.push_back(CliSearch(settings.cli, small, jobs));
        } else {
          cli.push_back(CliSearch(settings.cli, small, jobs));
          engine.push_back(FullSearch(small, jobs, false));
          window.push_back(WindowSearch(small, jobs));
        }
      }
      std::printf(" %d job%s: window %7.1f ms, its search in process %7.1f ms, kwsearch-cli "
                  "%7.1f ms (medians); window / in process %.3f, window / kwsearch-cli %.3f\n",
                  jobs, jobs == 1 ? "" : "s", Median(window), Median(engine), Median(cli),
                  Median(window) / Median(engine), Median(window) / Median(cli));
    }
  }
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace kw::bench

int main(int argc, char** argv) {
  kw::bench::Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (option == "--files") settings.files = value;
    else if (option == "--runs") settings.runs = value;
    else if (option == "--big-mib") settings.big_mib = value;
    else if (option == "--cli") settings.cli = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: stop_latency [--files N] [--runs R] [--big-mib M] [--cli PATH]\n");
      return 2;
    }
  }
  return kw::bench::Run(settings);
}
