// walk_scheduler.h: the walk ahead of the results, on every job: the
// workers, what they share under one lock, and how they share the work.
//
// WalkScheduler lists folders and scans files ahead of the results on
// options.jobs threads, each through the file system's batch scanner: any
// job lists the next folders in walk order (FoldersToList), a few for one
// taking of the lock, and scans the oldest files listed; a worker takes
// its share of the files of a folder it lists before it publishes the
// folder, opens its subfolders through its scanner, and closes the folders
// nothing needs any more. The calling thread, which reports the results in
// walk order (TreeSearch, tree_search.cpp), waits here for the folder or
// file it needs next: meanwhile it lists folders, and on one job does all
// the work itself, one folder at a time.
// What runs ahead is bounded: at most kFilesAheadPerJob listed files per job
// and kFolderWindow known folders wait to be reported.
//
// On a cold cache the workers grow to options.jobs_when_cold: the listing
// of one folder in kNoteEvery asks the system whether it came from storage
// (FolderReading::from_storage), and once kColdListings did, the calling
// thread starts the other workers the next time it waits. How many threads
// run never changes what is reported, only how much waits for the disk at
// once.
//
// Everything the workers share is guarded by `mutex_` (see the
// annotations below), but for the counters read without it as a bound on
// the walk ahead and the FileTask and FolderNode states that one thread
// publishes and others read (walk_tasks.h). It is taken through a
// SpinningMutexLock, which clang's thread-safety analysis follows: the
// functions handed the lock (KW_REQUIRES) let go of the mutex around slow
// work and waits with Release and Reacquire, and those that take it
// themselves or work without it are KW_EXCLUDES. A folder being listed,
// and the files its lister claims before publishing it, are that thread's
// alone: they are read and written without the lock until it is published.
//
//   WalkScheduler scheduler(fs, reporter, matcher, options);
//   const std::shared_ptr<FolderNode>& root = scheduler.Start(folder, mask);
//   scheduler.AwaitListed(root);
//   for (FileTask& file : root->files) scheduler.AwaitScanned(file);
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "search/query/matcher.h"
#include "search/search.h"
#include "search/walk/handle_budget.h"
#include "search/walk/reporter.h"
#include "search/walk/spinning_mutex.h"
#include "search/walk/subfolder_filter.h"
#include "search/walk/thread_annotations.h"
#include "search/walk/walk_tasks.h"

namespace kw {

class WalkScheduler {
 public:
  // The walk ahead: at most kFilesAheadPerJob listed files per job, and
  // kFolderWindow known folders, wait to be reported.
  static constexpr std::size_t kFilesAheadPerJob = 512;
  static constexpr std::size_t kFolderWindow = 4096;
  // A worker lists up to kFoldersAtOnce folders, the next in walk order,
  // for one taking of the lock (see ListAndPublish).
  static constexpr std::size_t kFoldersAtOnce = 4;
  // One listing in kNoteEvery notes whether it came from storage; after
  // kColdListings such listings the workers grow (see above). A noted
  // listing costs two calls more, a few hundred nanoseconds.
  static constexpr unsigned kNoteEvery = 4;
  static constexpr int kColdListings = 8;

  WalkScheduler(platform::FileSystem& file_system, Reporter& reporter,
                std::shared_ptr<const Matcher> matcher, const SearchOptions& options);
  // Allocates nothing and throws nothing: it may run because memory ran out.
  ~WalkScheduler();
  WalkScheduler(const WalkScheduler&) = delete;
  WalkScheduler& operator=(const WalkScheduler&) = delete;

  // Start puts `folder` up for listing with `mask`, the mask of the whole
  // walk ahead, and starts the workers. The tree is the scheduler's: it
  // outlives the threads that work on it.
  const std::shared_ptr<FolderNode>& Start(const std::string& folder, const std::string& mask)
      KW_EXCLUDES(mutex_);

  // AwaitListed returns once `node` is listed, listing it here if no
  // thread has taken it.
  void AwaitListed(const std::shared_ptr<FolderNode>& node) KW_EXCLUDES(mutex_);
  // AwaitScanned returns once `file` is scanned, and throws what ended the
  // search on another thread (StopRequested for a stop).
  void AwaitScanned(FileTask& file) KW_EXCLUDES(mutex_);
  // DropFiles forgets the files of `node` listed ahead with another mask,
  // once no scanner holds them any more.
  void DropFiles(FolderNode& node) KW_EXCLUDES(mutex_);

  // CallerScanner is the calling thread's scanner for what it scans one
  // file at a time.
  platform::ByteScanner& CallerScanner();

  // CheckStop throws StopRequested once a stop is asked for, and has every
  // thread give up its work.
  void CheckStop();
  // RaiseIfMemoryRanOut throws std::bad_alloc once memory ran out in the
  // listing of a folder, on any thread.
  void RaiseIfMemoryRanOut() const;

 private:
  struct Worker;

  template <typename Ready>
  void WaitUntil(SpinningMutexLock& lock, Ready ready,
                 const std::shared_ptr<FolderNode>* wanted, const FileTask* waited_file)
      KW_REQUIRES(mutex_);

  void StartWorkers();
  void GrowIfCold();
  void StopWorkers() KW_EXCLUDES(mutex_);
  void Drain(Worker& worker) KW_EXCLUDES(mutex_);
  void OpenAheadAbandoned(FolderOpenTask* task) KW_REQUIRES(mutex_);
  void WorkerLoop() KW_EXCLUDES(mutex_);
  bool WorkOnce(SpinningMutexLock& lock, Worker& worker) KW_REQUIRES(mutex_);
  bool Ending() const;
  bool WalkAheadMayGrow() const;
  // ClaimFile claims the next waiting file in walk order: null where none
  // waits, or where the next is one ScannedAlone and `alone_too` is false
  // (it stays the next).
  FileTask* ClaimFile(bool alone_too) KW_REQUIRES(mutex_);
  // ScannedAlone: a file that a worker takes only with nothing else in
  // flight, and nothing after it, an archive where archives are opened:
  // its reading is tens of milliseconds in a reader, where a few claimed
  // together by one worker (a folder of archives) were read one after
  // another while the other jobs had nothing left to take.
  bool ScannedAlone(const FileTask& file) const;
  void ScanNext(FolderNode* node) KW_REQUIRES(mutex_);
  void StartClaimed(Worker& worker) KW_EXCLUDES(mutex_);
  void ClaimOwnFiles(Worker& worker, FolderNode& node) KW_EXCLUDES(mutex_);
  void OpenAhead(Worker& worker, const std::shared_ptr<FolderNode>& node) KW_EXCLUDES(mutex_);
  void FolderOpenedAhead(FolderOpenTask* task) KW_REQUIRES(mutex_);
  void Finished(FileTask* file) KW_REQUIRES(mutex_);
  void ReleaseIfDone(FolderNode& node) KW_REQUIRES(mutex_);
  void CloseFolders(platform::BatchScanner& batch, std::vector<platform::FolderHandle>& closing)
      KW_EXCLUDES(mutex_);
  std::shared_ptr<FolderNode> PopFolder() KW_REQUIRES(mutex_);
  void ListAndPublish(SpinningMutexLock& lock,
                      std::span<const std::shared_ptr<FolderNode>> nodes, Worker* worker,
                      bool next_to_scan = false, bool reaps = false) KW_REQUIRES(mutex_);
  void Publish(const std::shared_ptr<FolderNode>& node, bool next_to_scan) KW_REQUIRES(mutex_);
  void WakeIdleWorkers(std::size_t pieces) KW_REQUIRES(mutex_);
  void Settle(Worker& worker) KW_REQUIRES(mutex_);
  void List(FolderNode& node, platform::FolderHandle opened, platform::FolderReading& reading)
      KW_EXCLUDES(mutex_);

  platform::FileSystem& file_system_;
  Reporter& reporter_;
  const std::shared_ptr<const Matcher> matcher_;
  const SearchOptions& options_;
  const SubfolderFilter subfolders_;
  const HandleShare share_;
  bool caller_works_;
  // Grows with the jobs (GrowIfCold), where the options leave it to them.
  std::atomic<std::size_t> file_window_;
  // What the workers may grow to (see above); share_.jobs where they may not.
  const int jobs_when_cold_;
  // Threads that take their share of the waiting files: share_.jobs, then
  // jobs_when_cold_ once grown.
  std::atomic<int> jobs_running_;
  std::atomic<unsigned> listings_{0};
  std::atomic<int> cold_listings_{0};
  std::atomic<bool> grow_wanted_{false};
  bool grown_ = false;  // the calling thread's
  std::string mask_;  // of the walk ahead
  const std::function<void()> keep_alive_between_blocks_ = [this] { reporter_.KeepAliveIfDue(); };
  std::unique_ptr<platform::ByteScanner> caller_scanner_;
  std::unique_ptr<Worker> caller_worker_;
  platform::FolderReading caller_reading_;  // where the calling thread lists without a worker
  std::atomic<int> open_folders_{0};        // kept open, or waiting to be closed
  std::shared_ptr<FolderNode> root_;

  std::atomic<bool> abort_{false};  // read by the scanners between blocks
  std::atomic<bool> memory_ran_out_{false};  // see ListAndPublish
  SpinningMutex mutex_;
  std::condition_variable_any work_ready_;  // idle workers wait here
  std::condition_variable_any head_ready_;  // the calling thread waits here
  FoldersToList to_list_ KW_GUARDED_BY(mutex_);
  // Folders with files not yet claimed, and how many files they hold.
  std::deque<FolderNode*> to_scan_ KW_GUARDED_BY(mutex_);
  std::size_t files_unclaimed_ KW_GUARDED_BY(mutex_) = 0;
  std::vector<platform::FolderHandle> to_close_ KW_GUARDED_BY(mutex_);  // see ReleaseIfDone
  // Read without the lock, as a bound on the walk ahead:
  std::atomic<std::size_t> files_unreported_{0};
  std::atomic<std::size_t> folders_waiting_{0};  // known, not yet reported
  std::atomic<int> idle_workers_{0};

  // What the calling thread sleeps for, if it does: a file or a folder.
  const void* awaited_ KW_GUARDED_BY(mutex_) = nullptr;
  bool stopping_ KW_GUARDED_BY(mutex_) = false;
  std::exception_ptr worker_error_ KW_GUARDED_BY(mutex_);
  std::vector<std::thread> workers_;
};

}  // namespace kw
