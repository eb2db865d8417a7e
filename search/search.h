// search.h: the keyword search over a folder tree.
//
// SearchFolder walks `folder` (see folder_walk.h) and appends to `results`
// the path of every entry whose text holds `keyword` on some line (see
// keyword_scanner.h), each once, in the order of the walk, as soon as it is
// found. Entries that cannot be opened are passed over in silence. A read
// or close that fails on a file that did open throws EInOutError and ends
// the whole search there: the paths found before it stay appended.
//
// With options.jobs above 1 the files are opened and scanned on that many
// threads at once (see parallel_scan.h), ahead of the walk's order, while
// the results are still appended in that order, on the calling thread, and
// the search ends at the same file with the same error. The only difference
// is unseen: files after a failing one may have been read. The mask is read
// on the calling thread, once per folder, as with one job. The FileSystem
// must then allow its file operations from several threads (file_system.h):
// OpenRead, OpenReadIn, Read and Close come from the worker threads, every
// other call from the calling thread.
//
// SearchFile does the same for one path.
//
//   kw::LineList log;
//   kw::FixedMask mask("*.rs");
//   kw::SearchFolder(kw::platform::NativeFileSystem(), mask, log, "/src", "fn main",
//                    kw::SearchOptions::Default());
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/mask_source.h"

namespace kw {

struct SearchOptions {
  // jobs is the number of files scanned at once; 1 scans on the calling
  // thread alone.
  int jobs = 1;
  // max_in_flight bounds the files queued or being scanned ahead of the
  // results; 0 chooses 128 per job. Memory stays bounded by it.
  int max_in_flight = 0;
  // keep_alive, if set, is called on the calling thread every
  // keep_alive_interval while it waits for the other threads: a window that
  // keeps itself painted during a search does it there.
  std::function<void()> keep_alive;
  std::chrono::milliseconds keep_alive_interval{50};

  // Default is one job per processor core.
  static SearchOptions Default();
};

// DefaultJobs is the number of processor cores (at least 1).
int DefaultJobs();

void SearchFolder(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                  const std::string& folder, const std::string& keyword,
                  const SearchOptions& options = SearchOptions());

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword);

}  // namespace kw
