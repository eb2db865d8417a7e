// reporter.h: the calling thread's end of a search: the results in walk
// order.
//
// Reporter hands on each entry of a mask pass in walk order (its result,
// then its error), counts what it has handed on, keeps the window alive
// and looks for a stop; every way the search goes through a tree (the walk
// ahead on several jobs, tree_search.cpp, and the searches of one file at
// a time, sequential_search.h) reports through it. What the caller's own
// code raises (the results' sink, the keep-alive) and a file's error are
// told apart from what the search's own work raises: memory that runs out
// in the latter is worked around (see SearchFolder in tree_search.cpp).
//
//   Reporter reporter(results, options);
//   reporter.CheckStop();                  // throws StopRequested
//   reporter.Report(path, scan, /*is_file=*/true);
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/results_log.h"
#include "platform/batch_scan.h"
#include "search/search.h"

namespace kw {

// StopRequested ends a search that was asked to stop, on the calling thread.
struct StopRequested {};

class Reporter {
 public:
  // A keep-alive is due at once: the window shows the search from its start.
  Reporter(LineSink& results, const SearchOptions& options)
      : results_(results), options_(options) {}

  bool StopAsked() const {
    return options_.stop != nullptr && options_.stop->load(std::memory_order_relaxed);
  }

  // CheckStop throws StopRequested once a stop is asked for.
  void CheckStop() const {
    if (StopAsked()) throw StopRequested();
  }

  // KeepAliveIfDue calls the caller's keep-alive once its interval has
  // passed: a steady stream of results must not starve a window of its
  // turns.
  void KeepAliveIfDue();

  void SetFolder(std::string_view base) {
    if (options_.progress != nullptr) options_.progress->SetFolder(base);
  }

  // Report hands on one entry of a mask pass, with the outcome of its
  // scan. Only files count as checked ("." and ".." and other folders
  // that the mask matched do not).
  void Report(std::string_view path, const platform::ScanJob& scan, bool is_file);

  // HandedOn is how many entries Report has handed on.
  std::size_t HandedOn() const { return handed_on_; }

  // InCallersCode is true once the caller's own code has raised, or the
  // error of a file: the search ends with it, whatever it is.
  bool InCallersCode() const { return in_callers_code_; }

 private:
  LineSink& results_;
  const SearchOptions& options_;
  std::chrono::steady_clock::time_point last_keep_alive_;
  std::size_t handed_on_ = 0;
  bool in_callers_code_ = false;
};

}  // namespace kw
