// search.h: the keyword search over a folder tree.
//
// SearchFolder walks `folder` (see folder_walk.h) and appends to `results`
// the path of every entry whose text holds a hit of the compiled query
// `matcher` on some line (see matcher.h and keyword_scanner.h), each once, in the order of the
// walk, as soon as it is found. Entries that cannot be opened are passed over in silence. A read or
// close that fails on a file that did open throws EInOutError and ends the whole search there: the
// paths found before it stay appended.
//
// Folders are listed and files scanned ahead of the results, on
// options.jobs threads (search/walk/walk_scheduler.h), each file through the file
// system's batch scanner (io_uring on Linux, where the system allows), while
// the results are still appended in walk order, on the calling thread, and
// the search ends at the same file with the same error for every number of
// jobs. The only difference is unseen: files after a failing one may have
// been read. The mask is read on the calling thread, once per folder, in
// walk order. The FileSystem must allow the operations file_system.h names
// from several threads.
// What the search keeps open at once (files being scanned, folders kept
// open for their files and subfolders) is sized from
// platform::OpenHandleBudget: with few handles to spare it runs fewer jobs,
// down to one, and the result stays the same. An open refused for want of
// handles raises EInOutError ("Too many open files") instead of passing the
// entry over.
//
// A search given options.stop ends promptly once the flag reads true, also
// inside a large file and on the other threads: SearchFolder then returns
// SearchEnd::kStopped, having appended the paths found before the stop (in
// walk order) and nothing after it, with every file and folder closed.
// options.progress, if set, counts what the search has checked and found
// (see search_progress.h).
//
// The walk ahead uses the mask the search started with; the mask source is
// still asked at the start of every folder, in walk order, on the calling
// thread, and a folder for which it answers differently is listed and
// scanned again with that answer before its results are given. Memory and
// open folders are bounded by the files in flight, not by the tree.
//
// The search compiles nothing itself: every thread, engine and scanner of
// it shares `matcher`, and a caller that shows the found files' lines hands
// the same matcher to their reader (matching_lines.h). The form that takes
// `keyword` compiles the query of `keyword` under options.content first.
//
//   kw::LineList log;
//   kw::FixedMask mask("*.rs");
//   kw::SearchFolder(kw::platform::NativeFileSystem(), mask, log, "/src", "fn main",
//                    kw::SearchOptions::Default());
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/content/content_options.h"
#include "search/query/matcher.h"
#include "search/walk/mask_source.h"
#include "search/walk/search_progress.h"

namespace kw {

class FoundLinesSink;

struct SearchOptions {
  // jobs is the number of threads that list and scan; with 1 (and neither
  // keep_alive nor stop) the calling thread does all the work itself.
  int jobs = 1;
  // jobs_when_cold is how many threads a search of several jobs may grow
  // to once the folders it lists come from storage rather than from the
  // system's caches (JobsWhenCold); at most `jobs` keeps it at `jobs`.
  int jobs_when_cold = 0;
  // max_in_flight bounds the files listed ahead of the results; 0 chooses
  // 512 per job. Memory stays bounded by it.
  int max_in_flight = 0;
  // keep_alive, if set, is called on the calling thread every
  // keep_alive_interval while it waits for the other threads: a window that
  // keeps itself painted during a search does it there.
  std::function<void()> keep_alive;
  std::chrono::milliseconds keep_alive_interval{50};
  // stop, if set, is read between files and between blocks; once true the
  // search ends as soon as it can (any thread may set it).
  const std::atomic<bool>* stop = nullptr;
  // progress, if set, is kept up to date while the search runs.
  SearchProgress* progress = nullptr;
  // content chooses how files are read (encodings, documents); the
  // default is the byte-for-byte search. Given a compiled matcher, the
  // search takes the encoding from its query and only `documents` from here.
  ContentOptions content;
  // excluded_folders is a ";" list of folder-name patterns whose folders
  // are not entered, at any depth; empty leaves every folder in.
  std::string excluded_folders;
  // found_lines, if set, is the results sink itself where it shows each
  // found file's matching lines: the search hands them on from the read
  // that found the file (same_read_lines.h), through AppendFound.
  FoundLinesSink* found_lines = nullptr;

  // Default is DefaultJobs() jobs, JobsWhenCold() when cold.
  static SearchOptions Default();
};

// SearchEnd tells how a search that raised nothing ended.
enum class SearchEnd { kCompleted, kStopped };

// DefaultJobs is one job per processor the process may use
// (platform::UsableProcessors), but at most kMostDefaultJobs.
//
// kMostDefaultJobs is where more jobs stop paying: the walk ahead shares
// one lock, and on a cached tree of 100,000 files on 15 cores its
// bookkeeping held it about half of the search at 15 jobs; 8 jobs were as
// fast as 15 or faster (both engines, and the floor programs of bench/),
// with half the processor time, and leave the rest of the machine to
// others. The output is the same for every number of jobs.
inline constexpr int kMostDefaultJobs = 8;
int DefaultJobs();

// JobsWhenCold is what a search on the default jobs grows to once the
// folders it lists come from storage: three jobs per usable processor, at
// most kMostJobsWhenCold, never fewer than DefaultJobs. A cold listing
// and the open before it wait for the disk on the thread that asked, one
// folder at a time, and so do the later blocks of a larger file; more
// threads keep more of them in flight where the processors are idle
// meanwhile. On 15 cores, a generated tree of 100,000 files in 30,000
// folders took 1,054 ms cold on 8 jobs, 792 on 24 and 724 on 45 (ripgrep
// 1,641); the copies of /usr/include and /usr/share/doc, read about as
// fast as the reference floors on as many threads, gained nothing past 24.
inline constexpr int kMostJobsWhenCold = 32;
int JobsWhenCold();

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                       const std::string& folder, const std::shared_ptr<const Matcher>& matcher,
                       const SearchOptions& options = SearchOptions());

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask,
                       LineSink& results, const std::string& folder, const std::string& keyword,
                       const SearchOptions& options = SearchOptions());

}  // namespace kw
