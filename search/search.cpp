#include "search/search.h"

#include <algorithm>
#include <thread>

#include "platform/file_system.h"
#include "search/file_scan.h"
#include "search/folder_walk.h"
#include "search/io_error.h"
#include "search/keyword_scanner.h"
#include "search/parallel_scan.h"

namespace kw {

namespace {

bool StopSet(const SearchOptions& options) {
  return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

void Report(const FileScanResult& scan, LineSink& results, const std::string& path) {
  if (scan.outcome == FileScanResult::kHit) results.Append(path);
  if (scan.system_error != 0) RaiseInOutError(platform::IoErrorCode(scan.system_error));
}

void SearchOnOneThread(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                       const std::string& folder, const std::string& keyword,
                       const SearchOptions& options) {
  KeywordScanner scanner(keyword);  // one buffer for the whole search
  std::string last_folder;
  // One folder open at a time: the one whose files are being scanned.
  WalkFolderEntries(
      file_system, mask, folder,
      [&](const WalkEntry& entry) {
        if (StopSet(options)) throw StopRequested();
        const FileScanResult scan = ScanEntry(file_system, entry, scanner, options.stop);
        if (scan.outcome == FileScanResult::kAbandoned) throw StopRequested();
        if (options.progress != nullptr) {
          const std::string_view base(entry.path.data(), entry.name_offset);
          if (base != last_folder) {
            last_folder.assign(base);
            options.progress->SetFolder(base);
          }
          options.progress->AddChecked(1);
          if (scan.outcome == FileScanResult::kHit) options.progress->AddFound(1);
        }
        Report(scan, results, entry.path);
      },
      1);
}

// HandleShare is what a search on several threads may keep open at once:
// files being scanned (one per job) and folders kept open for their queued
// files. Both are sized from the handles the process can still get, so
// that a low limit (ulimit -n, or a caller that holds most of its
// descriptors) slows the search down instead of changing its result.
struct HandleShare {
  int jobs;
  int open_folders;
};

HandleShare ShareHandles(int jobs) {
  // Kept free: the folder being read, a listing per level of a folder too
  // large for one reading, the mount table read at a file system border,
  // and whatever the caller's other threads open meanwhile.
  constexpr int kKeptFree = 8;
  constexpr int kMostOpenFolders = 64;
  const int budget = platform::OpenHandleBudget();
  const int usable = budget > kKeptFree ? budget - kKeptFree : 0;
  HandleShare share;
  share.jobs = std::max(1, std::min(jobs, usable / 2));
  share.open_folders = std::max(0, std::min(kMostOpenFolders, usable - share.jobs));
  return share;
}

void SearchOnThreads(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                     const std::string& folder, const std::string& keyword,
                     const SearchOptions& options, const HandleShare& share) {
  const int window = options.max_in_flight > 0 ? options.max_in_flight : 128 * share.jobs;
  ParallelScan scan(file_system, results, keyword, share.jobs, window, options.keep_alive,
                    options.keep_alive_interval, options.stop, options.progress);
  try {
    // Folders stay open for their queued files, as many as the handle
    // share allows.
    WalkFolderEntries(
        file_system, mask, folder, [&](const WalkEntry& entry) { scan.Add(entry); },
        share.open_folders);
  } catch (...) {
    // The walk itself failed (the mask could not be read, say): the files
    // before that point are still reported first, as one job would have
    // reported them, and one of them may fail first.
    if (!scan.Failed()) scan.Finish();
    throw;
  }
  scan.Finish();
}

}  // namespace

SearchOptions SearchOptions::Default() {
  SearchOptions options;
  options.jobs = DefaultJobs();
  return options;
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask,
                       LineSink& results, const std::string& folder, const std::string& keyword,
                       const SearchOptions& options) {
  try {
    const HandleShare share = options.jobs <= 1 ? HandleShare{1, 1} : ShareHandles(options.jobs);
    if (share.jobs <= 1) {
      SearchOnOneThread(file_system, mask, results, folder, keyword, options);
    } else {
      SearchOnThreads(file_system, mask, results, folder, keyword, options, share);
    }
  } catch (const StopRequested&) {
    return SearchEnd::kStopped;
  }
  return StopSet(options) ? SearchEnd::kStopped : SearchEnd::kCompleted;
}

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword) {
  KeywordScanner scanner(keyword);
  Report(ScanFile(file_system, path, scanner), results, path);
}

}  // namespace kw
