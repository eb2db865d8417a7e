// parallel_scan.h: scans the walk's files on several threads and reports
// the results in the walk's order, exactly as a scan on one thread would.
//
// The walk (on the calling thread) hands each entry to Add; Add queues it in
// a window of at most `window` files in flight. `jobs` worker threads open
// and scan queued files ahead, oldest first. The calling thread reports each
// finished file once every file before it has been reported; while the
// window is full it sleeps until a quarter of it can be reported at once,
// or until a failed file is ready to be reported: an error that is decided
// is raised at once, never after later (slower) files.
// Only the calling thread touches `results`.
//
// Errors end the search where a scan on one thread would end it: a failed
// read or close (EInOutError), or an exception from `results` or from a
// scan, is raised from Add or Finish when that file's turn comes, after
// every file before it was reported and before any file after it. Workers
// give up their files as soon as the search ends; every file and folder
// they opened is closed by the time the destructor returns.
//
//   ParallelScan scan(fs, results, "main", 4, 128);
//   WalkFolderEntries(fs, mask, "/src", [&](const WalkEntry& e) { scan.Add(e); });
//   scan.Finish();
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/file_scan.h"
#include "search/folder_walk.h"
#include "search/keyword_scanner.h"
#include "search/search_progress.h"

namespace kw {

// StopRequested unwinds a search whose stop flag was set (SearchOptions::stop).
struct StopRequested {};

class ParallelScan {
 public:
  // `jobs` is the number of files scanned at once: one worker thread each.
  // `keep_alive`, if set, runs on the calling thread every `interval`
  // while it waits.
  ParallelScan(platform::FileSystem& file_system, LineSink& results, const std::string& keyword,
               int jobs, int window, std::function<void()> keep_alive = nullptr,
               std::chrono::milliseconds interval = std::chrono::milliseconds(50),
               const std::atomic<bool>* stop = nullptr, SearchProgress* progress = nullptr);
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // Add queues the walk's next entry, reporting finished files on the way.
  // Add and Finish throw StopRequested once `stop` reads true.
  void Add(const WalkEntry& entry);

  // Finish reports every file still queued, in order.
  void Finish();

  // Failed is true once reporting a file (or keep_alive) has raised;
  // nothing more is reported.
  bool Failed() const { return failed_; }

 private:
  struct Slot {
    std::string path;
    std::size_t name_offset = 0;
    std::uint8_t open_hint = 0;
    std::shared_ptr<const OpenFolder> folder;
    FileScanResult result;
    std::exception_ptr error;  // an exception the scan itself raised
    bool done = false;
  };

  // CheckStop throws StopRequested once stop_ is set, stopping the scans.
  void CheckStop();
  void WorkerLoop();
  // ScanNext claims and scans the oldest waiting file.
  void ScanNext(std::unique_lock<std::mutex>& lock, KeywordScanner& scanner);
  // WaitForReady returns once `wanted` finished files (or all in flight)
  // stand at the head of the window, ready to be reported.
  void WaitForReady(std::unique_lock<std::mutex>& lock, std::size_t wanted);
  // ReportReady reports them, in order.
  void ReportReady(std::unique_lock<std::mutex>& lock);
  void Report(Slot& slot);

  platform::FileSystem& file_system_;
  LineSink& results_;
  const std::string keyword_;
  std::vector<Slot> slots_;
  const std::size_t batch_;
  const std::function<void()> keep_alive_;
  const std::chrono::milliseconds keep_alive_interval_;
  const std::atomic<bool>* const stop_;
  SearchProgress* const progress_;
  std::string last_folder_;  // the folder last named to progress_
  std::chrono::steady_clock::time_point last_keep_alive_;  // when keep_alive last ran
  std::unique_ptr<KeywordScanner> scanner_;  // the calling thread's, if it has to scan

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait here for files
  std::condition_variable head_ready_;  // the calling thread waits here
  // Files are numbered in walk order: [head_, claimed_) are being scanned
  // or done, the first ready_ of them done; [claimed_, tail_) are waiting.
  // Guarded by mutex_.
  std::uint64_t head_ = 0;
  std::uint64_t ready_ = 0;
  std::uint64_t claimed_ = 0;
  std::uint64_t tail_ = 0;
  int idle_workers_ = 0;
  std::size_t caller_wants_ = 0;  // how many ready files wake the calling thread
  // failure_ready_: one of the ready files failed, so the calling thread
  // reports at once instead of waiting for a batch (the search ends there).
  bool failure_ready_ = false;
  bool stopping_ = false;

  std::atomic<bool> stop_scans_{false};  // read by scans between blocks
  bool failed_ = false;                  // calling thread only
  std::vector<std::thread> workers_;
};

}  // namespace kw
