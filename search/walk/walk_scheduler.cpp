#include "search/walk/walk_scheduler.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "common/archive_names.h"
#include "platform/owned_handles.h"
#include "search/content/content_scanner.h"
#include "search/lines/same_read_lines.h"
#include "search/walk/folder_walk.h"
#include "search/walk/walk_position.h"
#include "search/walk/walk_rules.h"

namespace kw {

namespace {

// How long a thread waits for I/O or for others before it looks at the stop
// flag and the clock again.
constexpr std::chrono::milliseconds kPatience{20};

const void* AsAwaited(const FileTask& file) {
  return static_cast<const platform::ScanJob*>(&file);
}

// WalkShare is the handles a walk of options.jobs jobs may keep open, no
// more than it could once its jobs grow (jobs_when_cold): the workers
// started later hold theirs too.
HandleShare WalkShare(const SearchOptions& options) {
  HandleShare share = ShareHandles(options.jobs);
  if (options.jobs_when_cold > share.jobs) {
    share.open_folders =
        std::min(share.open_folders, ShareHandles(options.jobs_when_cold).open_folders);
  }
  return share;
}

}  // namespace

struct WalkScheduler::Worker {
  // The calling thread's scans keep the window alive between blocks, as
  // its batch scanner's reads may not come back through the file system
  // the search was given.
  Worker(WalkScheduler& scheduler, bool reports_its_scans)
      : batch(scheduler.file_system_.NewBatchScanner(
            [&scheduler] {
              return MakeSearchScanner(
                  scheduler.matcher_, scheduler.options_,
                  platform::StopFlags(&scheduler.abort_, scheduler.options_.stop));
            },
            platform::StopFlags(&scheduler.abort_, scheduler.options_.stop,
                                reports_its_scans && scheduler.options_.keep_alive
                                    ? &scheduler.keep_alive_between_blocks_
                                    : nullptr))),
        most_files(reports_its_scans && batch->ScansOnlyInWait() ? 1 : batch->Capacity()) {
    // Room for every job in flight: a worker that stops waits for them
    // without allocating.
    done.reserve(batch->Capacity());
    claimed.reserve(batch->Capacity());
    listing.reserve(kFoldersAtOnce);
  }
  std::unique_ptr<platform::BatchScanner> batch;
  // The calling thread on one job takes one file at a time from a
  // scanner that works only while it waits: each result is out as soon
  // as it is known, and a failing file ends the search before the next
  // one is opened, as in the walk of one job.
  std::size_t most_files;
  std::vector<platform::ScanJob*> done;
  // Files claimed under the lock, started on the scanner once it is let go.
  std::vector<FileTask*> claimed;
  // The folders this thread lists for one taking of the lock.
  std::vector<std::shared_ptr<FolderNode>> listing;
  std::vector<platform::FolderHandle> closing;
  // The folder this thread reads, kept for its memory.
  platform::FolderReading reading;
};

WalkScheduler::WalkScheduler(platform::FileSystem& file_system, Reporter& reporter,
                             std::shared_ptr<const Matcher> matcher,
                             const SearchOptions& options)
    : file_system_(file_system),
      reporter_(reporter),
      matcher_(std::move(matcher)),
      options_(options),
      subfolders_(options.excluded_folders),
      share_(WalkShare(options)),
      // The calling thread does the work itself on one job. On several it
      // reports, and lists folders while it waits, but scans no file: a
      // slow file would keep it from reporting an error that is due, a
      // stop, or the window's turn.
      caller_works_(share_.jobs <= 1),
      file_window_(options.max_in_flight > 0
                       ? static_cast<std::size_t>(options.max_in_flight)
                       : kFilesAheadPerJob * static_cast<std::size_t>(share_.jobs)),
      // The calling thread that works on one job keeps the walk of one job.
      jobs_when_cold_(caller_works_ || options.jobs_when_cold <= share_.jobs
                          ? share_.jobs
                          : ShareHandles(options.jobs_when_cold).jobs),
      jobs_running_(share_.jobs) {}

WalkScheduler::~WalkScheduler() {
  StopWorkers();
  // A search that ended early leaves folders open. The tree is walked
  // depth first without a stack of its own: each folder is closed and
  // let go once its subfolders are.
  FolderNode* node = root_.get();
  while (node != nullptr) {
    std::vector<std::shared_ptr<FolderNode>>& children = node->children;
    while (!children.empty() && !children.back()) children.pop_back();
    if (!children.empty()) {
      node = children.back().get();
      continue;
    }
    file_system_.CloseFolder(node->open);
    file_system_.CloseFolder(node->opened_ahead);
    // An open ahead that never came back holds its folders.
    node->ahead.hold.reset();
    node->ahead.hold_parent.reset();
    auto* const parent = const_cast<FolderNode*>(node->parent);
    if (parent != nullptr) parent->children.pop_back();  // the folder goes here
    node = parent;
  }
  for (const platform::FolderHandle folder : to_close_) file_system_.CloseFolder(folder);
}

const std::shared_ptr<FolderNode>& WalkScheduler::Start(const std::string& folder,
                                                        const std::string& mask) {
  mask_ = mask;
  root_ = std::make_shared<FolderNode>(nullptr, folder);
  root_->base = FolderBase(file_system_, folder);
  {
    SpinningMutexLock lock(mutex_);
    to_list_.Push(root_);
    ++folders_waiting_;
  }
  StartWorkers();
  return root_;
}

void WalkScheduler::AwaitListed(const std::shared_ptr<FolderNode>& node) {
  if (node->state.Get() != FolderNode::kListed) {
    SpinningMutexLock lock(mutex_);
    WaitUntil(lock, [&] { return node->state.Get() == FolderNode::kListed; }, &node, nullptr);
  }
  folders_waiting_.fetch_sub(1, std::memory_order_relaxed);
  // A listing that asked for more workers comes before its folder's
  // publication: the calling thread, which awaits every folder, sees it.
  GrowIfCold();
}

void WalkScheduler::AwaitScanned(FileTask& file) {
  if (file.state.Get() != FileTask::kDone) {
    SpinningMutexLock lock(mutex_);
    WaitUntil(lock, [&] { return file.state.Get() == FileTask::kDone; }, nullptr, &file);
  }
  // Room in the window again: a worker that stopped for want of it
  // may walk on.
  if (files_unreported_.fetch_sub(1, std::memory_order_relaxed) ==
          file_window_.load(std::memory_order_relaxed) / 2 &&
      idle_workers_.load(std::memory_order_relaxed) > 0) {
    work_ready_.notify_all();
  }
  if (file.outcome == platform::ScanJob::kAbandoned) {
    // The search was ended on another thread.
    SpinningMutexLock lock(mutex_);
    if (worker_error_) std::rethrow_exception(worker_error_);
    RaiseIfMemoryRanOut();
    throw StopRequested();
  }
}

void WalkScheduler::RaiseIfMemoryRanOut() const {
  if (memory_ran_out_.load()) throw std::bad_alloc();
}

void WalkScheduler::DropFiles(FolderNode& node) {
  SpinningMutexLock lock(mutex_);
  to_scan_.erase(std::remove(to_scan_.begin(), to_scan_.end(), &node), to_scan_.end());
  for (FileTask& file : node.files) {
    if (file.state.Get() == FileTask::kWaiting) {
      file.state.Set(FileTask::kDone);
      --node.files_left;
      --files_unclaimed_;
    }
    WaitUntil(lock, [&] { return file.state.Get() == FileTask::kDone; }, nullptr, &file);
    files_unreported_.fetch_sub(1, std::memory_order_relaxed);
  }
  node.next_to_claim = node.files.size();
  ReleaseIfDone(node);
}

platform::ByteScanner& WalkScheduler::CallerScanner() {
  if (!caller_scanner_) {
    caller_scanner_ =
        MakeSearchScanner(matcher_, options_, platform::StopFlags(&abort_, options_.stop));
  }
  return *caller_scanner_;
}

void WalkScheduler::CheckStop() {
  if (reporter_.StopAsked()) {
    abort_.store(true);
    throw StopRequested();
  }
}

// WaitUntil returns once `ready` holds, working meanwhile where the
// calling thread works, listing `wanted` itself if no one has taken it,
// and keeping the window alive. The thread that settles `awaited` (a file
// or a folder) wakes it; nothing else does, but errors and the patience.
template <typename Ready>
void WalkScheduler::WaitUntil(SpinningMutexLock& lock, Ready ready,
                              const std::shared_ptr<FolderNode>* wanted,
                              const FileTask* waited_file) {
  const void* awaited = wanted != nullptr ? static_cast<const void*>(wanted->get())
                                          : AsAwaited(*waited_file);
  while (!ready()) {
    if (worker_error_) std::rethrow_exception(worker_error_);
    RaiseIfMemoryRanOut();
    if (wanted != nullptr && (*wanted)->state.Get() == FolderNode::kUnlisted &&
        !(*wanted)->opening_ahead) {
      // The walk cannot go on without it: list it now.
      (*wanted)->state.Set(FolderNode::kListing);
      ListAndPublish(lock, std::span(wanted, 1), caller_worker_.get(), /*next_to_scan=*/true);
      continue;
    }
    if (waited_file != nullptr && waited_file->state.Get() == FileTask::kWaiting) {
      ScanNext(waited_file->node);
    }
    if (caller_works_) {
      if (!caller_worker_) {
        lock.Release(mutex_);
        caller_worker_ = std::make_unique<Worker>(*this, /*reports_its_scans=*/true);
        lock.Reacquire(mutex_);
      }
      if (!WorkOnce(lock, *caller_worker_)) head_ready_.wait_for(lock, kPatience);
    } else if (std::shared_ptr<FolderNode> node =
                   !Ending() && WalkAheadMayGrow() ? PopFolder() : nullptr) {
      ListAndPublish(lock, std::span(&node, 1), nullptr);
    } else {
      awaited_ = awaited;
      head_ready_.wait_for(lock, std::min<std::chrono::milliseconds>(
                                     kPatience, options_.keep_alive_interval));
      awaited_ = nullptr;
    }
    // What has come in counts before a stop asked for meanwhile: a file
    // whose scan ended keeps its result.
    if (ready()) return;
    lock.Release(mutex_);
    CheckStop();
    reporter_.KeepAliveIfDue();
    GrowIfCold();
    lock.Reacquire(mutex_);
  }
}

void WalkScheduler::StartWorkers() {
  // Room for every handle the walk may hold, made while the threads that
  // would wait for it are not there yet (see platform::ReserveHandles).
  platform::ReserveHandles(HandlesHeldAtMost(share_, jobs_when_cold_));
  const int threads = share_.jobs - (caller_works_ ? 1 : 0);
  try {
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for (the system has no more, or no memory
    // for their stacks): the results stay the same, and with none at all
    // the calling thread does the work.
    if (workers_.empty()) caller_works_ = true;
  } catch (const std::bad_alloc&) {
    if (workers_.empty()) caller_works_ = true;
  }
}

// GrowIfCold starts the workers a cold cache wants (see the header), once,
// on the calling thread, which alone starts and joins them. Fewer than
// wanted, or none, leave the walk as it is.
void WalkScheduler::GrowIfCold() {
  if (grown_ || caller_works_ || !grow_wanted_.load(std::memory_order_acquire)) return;
  grown_ = true;
  if (options_.max_in_flight <= 0) {
    file_window_.store(kFilesAheadPerJob * static_cast<std::size_t>(jobs_when_cold_),
                       std::memory_order_relaxed);
  }
  try {
    while (static_cast<int>(workers_.size()) < jobs_when_cold_) {
      workers_.emplace_back([this] { WorkerLoop(); });
      jobs_running_.fetch_add(1, std::memory_order_relaxed);
    }
  } catch (const std::system_error&) {
    // The system has no more threads: the walk goes on with those it has.
  } catch (const std::bad_alloc&) {
  }
}

void WalkScheduler::StopWorkers() {
  abort_.store(true);
  {
    SpinningMutexLock lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (caller_worker_) {
    Drain(*caller_worker_);
    caller_worker_.reset();
  }
}

// Drain waits for the jobs still in flight of a worker that stops: its
// files are abandoned, its folders opened ahead closed. Allocates nothing
// (see Worker::done).
void WalkScheduler::Drain(Worker& worker) {
  while (worker.batch->InFlight() > 0) {
    worker.done.clear();
    worker.batch->WaitForSome(&worker.done, kPatience);
    SpinningMutexLock lock(mutex_);
    for (platform::ScanJob* job : worker.done) {
      if (job->opens_folder) OpenAheadAbandoned(static_cast<FolderOpenTask*>(job));
    }
  }
}

// OpenAheadAbandoned settles an open ahead that comes back while the
// search ends: its folder is closed at once. Allocates nothing.
void WalkScheduler::OpenAheadAbandoned(FolderOpenTask* task) {
  FolderNode& node = *task->node;
  --const_cast<FolderNode&>(*node.parent).opens_pending;
  node.opening_ahead = false;
  file_system_.CloseFolder(task->opened);
  open_folders_.fetch_sub(1);
  // Last: this may let both folders go, and the task with them.
  const std::shared_ptr<FolderNode> hold = std::move(task->hold);
  const std::shared_ptr<FolderNode> hold_parent = std::move(task->hold_parent);
}

void WalkScheduler::WorkerLoop() {
  try {
    Worker worker(*this, /*reports_its_scans=*/false);
    SpinningMutexLock lock(mutex_);
    while (!stopping_) {
      if (WorkOnce(lock, worker)) continue;
      idle_workers_.fetch_add(1, std::memory_order_relaxed);
      work_ready_.wait_for(lock, kPatience);
      idle_workers_.fetch_sub(1, std::memory_order_relaxed);
    }
    // Jobs still in flight are abandoned: the scanner's stop flag is set.
    lock.unlock();
    Drain(worker);
  } catch (...) {
    SpinningMutexLock lock(mutex_);
    if (!worker_error_) worker_error_ = std::current_exception();
    abort_.store(true);
    head_ready_.notify_all();  // whatever the calling thread waits for
  }
}

// WorkOnce does one step of work and says whether there was any: it
// fills the thread's scanner with the oldest waiting files, lists folders
// when the scanner has room and the walk ahead may grow, or waits for
// files in flight. The lock is let go once a step, and the files claimed
// under it are started on the scanner only then.
bool WalkScheduler::WorkOnce(SpinningMutexLock& lock, Worker& worker) {
  const bool ending = Ending();
  if (ending && worker.batch->InFlight() == 0) return false;
  platform::BatchScanner& batch = *worker.batch;
  // A worker takes its share of the files waiting, not all it has room
  // for: a few large files listed together (documents, read whole before
  // their verdict) are scanned on as many jobs, where one worker's scanner
  // took them all and scanned them one after another. Where many files
  // wait, the share fills the scanner as before.
  const auto jobs = static_cast<std::size_t>(jobs_running_.load(std::memory_order_relaxed));
  const std::size_t share = std::max<std::size_t>(1, (files_unclaimed_ + jobs - 1) / jobs);
  const std::size_t most_files = std::min(worker.most_files, batch.FilesInFlight() + share);
  worker.claimed.clear();
  bool alone = false;
  while (!ending && !alone && batch.FilesInFlight() + worker.claimed.size() < most_files) {
    FileTask* file = ClaimFile(batch.FilesInFlight() + worker.claimed.size() == 0);
    if (file == nullptr) break;
    alone = ScannedAlone(*file);
    worker.claimed.push_back(file);
  }
  const std::size_t in_flight = batch.InFlight() + worker.claimed.size();
  // Folders are listed while the scanner has room, its folders opened
  // ahead counted too: the walk ahead grows no faster than it is scanned.
  if (!ending && in_flight < worker.most_files && WalkAheadMayGrow() && !to_list_.empty()) {
    worker.listing.clear();
    // On one job the calling thread lists one folder at a time: it keeps
    // the window alive between them, and no other thread waits for the lock.
    const std::size_t at_once = caller_works_ ? 1 : kFoldersAtOnce;
    while (worker.listing.size() < at_once) {
      std::shared_ptr<FolderNode> node = PopFolder();
      if (!node) break;
      worker.listing.push_back(std::move(node));
    }
    if (!worker.listing.empty()) {
      ListAndPublish(lock, worker.listing, &worker, /*next_to_scan=*/false, /*reaps=*/true);
      worker.listing.clear();
      return true;
    }
  }
  worker.closing.swap(to_close_);
  if (in_flight == 0) {
    if (worker.closing.empty()) return false;
    lock.Release(mutex_);
    CloseFolders(batch, worker.closing);
    lock.Reacquire(mutex_);
    return true;
  }
  lock.Release(mutex_);
  StartClaimed(worker);
  CloseFolders(batch, worker.closing);
  worker.done.clear();
  batch.WaitForSome(&worker.done, kPatience);
  lock.Reacquire(mutex_);
  Settle(worker);
  return true;
}

// StartClaimed starts the files the worker claimed on its scanner: they
// are its own from their claim on, and the scanner is the thread's.
void WalkScheduler::StartClaimed(Worker& worker) {
  for (FileTask* file : worker.claimed) worker.batch->Start(file);
  worker.claimed.clear();
}

// ClaimOwnFiles claims, for the worker that has just listed `node`, what
// its scanner has room for of the folder's entries, and starts them,
// before the folder is published: no other thread knows them yet, so they
// need no lock, and they are still in this thread's cache. Of the files it
// takes its share, as WorkOnce does: a few large files listed together are
// scanned on as many jobs. The folders the mask took ("." and ".." among
// them) cost no scanning, and it takes them all.
void WalkScheduler::ClaimOwnFiles(Worker& worker, FolderNode& node) {
  platform::BatchScanner& batch = *worker.batch;
  if (node.files.empty() || Ending()) return;
  std::size_t files = 0;
  for (const FileTask& file : node.files) files += file.is_folder ? 0 : 1;
  const auto jobs = static_cast<std::size_t>(jobs_running_.load(std::memory_order_relaxed));
  std::size_t share = caller_works_ ? files : std::max<std::size_t>(1, (files + jobs - 1) / jobs);
  for (FileTask& file : node.files) {
    if (batch.FilesInFlight() >= worker.most_files) break;
    if (!file.is_folder) {
      if (share == 0) continue;
      // A file scanned alone ends the files it takes, with it where
      // nothing else is in flight: what it takes stays the folder's first
      // files, the queue's from the first it left.
      if (ScannedAlone(file)) share = batch.FilesInFlight() > 0 ? 0 : 1;
      if (share == 0) continue;
      --share;
    }
    file.state.Set(FileTask::kClaimed);
    file.folder = node.open;
    batch.Start(&file);
    ++node.claimed_by_lister;
  }
  // The queue takes the rest from the first not claimed.
  while (node.next_to_claim < node.files.size() &&
         node.files[node.next_to_claim].state.Get() != FileTask::kWaiting) {
    ++node.next_to_claim;
  }
}

// Settle gives the jobs of the worker's batch that came back (worker.done)
// their place in the walk.
void WalkScheduler::Settle(Worker& worker) {
  for (platform::ScanJob* job : worker.done) {
    if (job->opens_folder) {
      FolderOpenedAhead(static_cast<FolderOpenTask*>(job));
    } else {
      Finished(static_cast<FileTask*>(job));
    }
  }
  if (awaited_ != nullptr) {
    for (platform::ScanJob* job : worker.done) {
      if (static_cast<const void*>(job) == awaited_) head_ready_.notify_all();
    }
  }
  worker.done.clear();
}

// Ending is true once the search is being ended: no file is started then.
bool WalkScheduler::Ending() const {
  return abort_.load(std::memory_order_relaxed) || reporter_.StopAsked();
}

bool WalkScheduler::WalkAheadMayGrow() const {
  return files_unreported_.load(std::memory_order_relaxed) <
             file_window_.load(std::memory_order_relaxed) &&
         folders_waiting_.load(std::memory_order_relaxed) < kFolderWindow;
}

bool WalkScheduler::ScannedAlone(const FileTask& file) const {
  return options_.content.archives && !file.is_folder &&
         IsArchiveName(file.path.substr(file.name_offset));
}

FileTask* WalkScheduler::ClaimFile(bool alone_too) {
  while (!to_scan_.empty()) {
    FolderNode* node = to_scan_.front();
    while (node->next_to_claim < node->files.size()) {
      FileTask& file = node->files[node->next_to_claim];
      if (file.state.Get() != FileTask::kWaiting) {
        ++node->next_to_claim;
        continue;
      }
      if (!alone_too && ScannedAlone(file)) return nullptr;
      ++node->next_to_claim;
      file.state.Set(FileTask::kClaimed);
      --files_unclaimed_;
      file.folder = node->open;
      // A folder leaves the queue with its last waiting file, before it
      // can be reported and let go (the entries after it that its lister
      // took are no longer waiting).
      while (node->next_to_claim < node->files.size() &&
             node->files[node->next_to_claim].state.Get() != FileTask::kWaiting) {
        ++node->next_to_claim;
      }
      if (node->next_to_claim == node->files.size()) to_scan_.pop_front();
      return &file;
    }
    to_scan_.pop_front();
  }
  return nullptr;
}

// ScanNext puts the files of a folder that the results wait for at the
// head of the queue: it was listed late, behind folders further on.
void WalkScheduler::ScanNext(FolderNode* node) {
  if (!to_scan_.empty() && to_scan_.front() == node) return;
  const auto queued = std::find(to_scan_.begin(), to_scan_.end(), node);
  if (queued == to_scan_.end()) return;
  to_scan_.erase(queued);
  to_scan_.push_front(node);
}

// OpenAhead has the worker's batch scanner open the subfolders of a
// folder just listed along with its files, as far as the handles allow
// (half of those for open folders: the rest keeps folders open for their
// files). The folder is not published yet: what it sets here is read by
// other threads only once the lock has passed it on.
void WalkScheduler::OpenAhead(Worker& worker, const std::shared_ptr<FolderNode>& node) {
  platform::BatchScanner& batch = *worker.batch;
  if (!batch.OpensFolders() || node->open == platform::kInvalidHandle) return;
  for (const std::shared_ptr<FolderNode>& child : node->children) {
    if (!batch.HasRoomForFolder() || open_folders_.load() >= share_.open_folders / 2) {
      return;
    }
    FolderOpenTask& task = child->ahead;
    task.opens_folder = true;
    task.folder = node->open;
    task.path = child->base;
    task.name_offset = node->base.size();
    task.node = child.get();
    task.hold = child;
    task.hold_parent = node;
    ++node->opens_pending;
    child->opening_ahead = true;
    open_folders_.fetch_add(1);
    batch.Start(&task);
  }
}

// FolderOpenedAhead keeps the handle an open ahead gave for the folder's
// reading, or closes it where the folder was read meanwhile.
void WalkScheduler::FolderOpenedAhead(FolderOpenTask* task) {
  FolderNode& node = *task->node;
  auto& parent = const_cast<FolderNode&>(*node.parent);
  --parent.opens_pending;
  node.opening_ahead = false;
  if (awaited_ == &node) head_ready_.notify_all();
  if (task->opened == platform::kInvalidHandle) {
    open_folders_.fetch_sub(1);
  } else if (node.state.Get() == FolderNode::kUnlisted) {
    node.opened_ahead = task->opened;
  } else {
    to_close_.push_back(task->opened);
  }
  if (node.state.Get() == FolderNode::kUnlisted) {
    to_list_.Push(task->hold);
    WakeIdleWorkers(1);
  }
  ReleaseIfDone(parent);
  // Last: this may let both folders go, and the task with them.
  const std::shared_ptr<FolderNode> hold = std::move(task->hold);
  const std::shared_ptr<FolderNode> hold_parent = std::move(task->hold_parent);
}

void WalkScheduler::Finished(FileTask* file) {
  FolderNode& node = *file->node;
  --node.files_left;
  ReleaseIfDone(node);
  // Last: once the calling thread reads it, it may let go of the folder.
  file->state.Set(FileTask::kDone);
}

// ReleaseIfDone hands a folder that nothing needs open any more to the
// workers to close: through its batch scanner, a worker closes it along
// with the files it waits for. It counts as open until then.
void WalkScheduler::ReleaseIfDone(FolderNode& node) {
  if (node.files_left != 0 || node.children_unlisted != 0 || node.opens_pending != 0) return;
  if (node.open == platform::kInvalidHandle) return;
  to_close_.push_back(node.open);
  node.open = platform::kInvalidHandle;
}

// CloseFolders closes the folders in `closing` through `batch`.
void WalkScheduler::CloseFolders(platform::BatchScanner& batch,
                                 std::vector<platform::FolderHandle>& closing) {
  for (const platform::FolderHandle folder : closing) batch.CloseFolder(folder);
  open_folders_.fetch_sub(static_cast<int>(closing.size()));
  closing.clear();
}

std::shared_ptr<FolderNode> WalkScheduler::PopFolder() {
  while (!to_list_.empty()) {
    std::shared_ptr<FolderNode> node = to_list_.Pop();
    // Gone, or taken by the calling thread, which lists what it waits for.
    if (!node || node->state.Get() != FolderNode::kUnlisted) continue;
    node->state.Set(FolderNode::kListing);
    return node;
  }
  return nullptr;
}

// ListAndPublish reads the folders claimed for listing (outside the lock)
// and makes their files and subfolders known. A worker lists several at
// once, claims the files of each that its scanner has room for and opens
// its subfolders ahead before they are published; with `reaps`, it also
// takes what its batch has finished meanwhile, without waiting, and
// settles it along with the folders: one taking of the lock for all. On
// 15 jobs the lock was taken about twice a folder, and the threads queued
// for it more than half of the time; on 8, listing one folder at a time
// and claiming its files from the queue, it was held 0.55 of the search.
// Folders it does not come to (see below) are put back.
void WalkScheduler::ListAndPublish(SpinningMutexLock& lock,
                                   std::span<const std::shared_ptr<FolderNode>> nodes,
                                   Worker* worker, bool next_to_scan, bool reaps) {
  lock.Release(mutex_);
  if (worker != nullptr) StartClaimed(*worker);
  std::size_t listed = 0;
  std::size_t files_listed = 0;
  for (; listed < nodes.size(); ++listed) {
    // The next folder waits for another taking of the lock once the
    // search is ending, or once the folders listed hold as many files as
    // the scanner takes or the walk ahead may hold (the folders the mask
    // took are not counted: they cost no scanning): large folders gain
    // nothing from being listed together, and the walk ahead stays bounded
    // as it is with one folder at a time.
    if (listed > 0 &&
        (Ending() || (worker != nullptr && files_listed >= worker->most_files) ||
         files_unreported_.load(std::memory_order_relaxed) + files_listed >=
             file_window_.load(std::memory_order_relaxed))) {
      break;
    }
    FolderNode& node = *nodes[listed];
    // No other thread touches it once it is being listed.
    const platform::FolderHandle opened = std::exchange(node.opened_ahead, platform::kInvalidHandle);
    try {
      List(node, opened, worker != nullptr ? worker->reading : caller_reading_);
    } catch (const std::bad_alloc&) {
      // The walk ahead ends (see SearchFolder). No exception is kept per
      // folder: where memory is short, each would take room in the
      // runtime's small reserve for exceptions, and one more could not be
      // thrown at all.
      memory_ran_out_.store(true);
      abort_.store(true);
      node.files.clear();
      node.children.clear();
    } catch (...) {
      node.error = std::current_exception();
      node.files.clear();
      node.children.clear();
    }
    for (const FileTask& file : node.files) files_listed += file.is_folder ? 0 : 1;
  }
  if (reaps && worker->batch->InFlight() > 0) {
    worker->done.clear();
    worker->batch->WaitForSome(&worker->done, std::chrono::milliseconds(0));
  }
  // Only now, so that no file of these folders is read before the rest of
  // them is published (a scanner that works while it is waited for would
  // read them first), and the scanner has the room the wait made.
  if (worker != nullptr) {
    for (std::size_t i = 0; i < listed; ++i) {
      ClaimOwnFiles(*worker, *nodes[i]);
      // A folder opened ahead is put up for listing once it is open.
      OpenAhead(*worker, nodes[i]);
    }
  }
  lock.Reacquire(mutex_);
  for (std::size_t i = 0; i < listed; ++i) Publish(nodes[i], next_to_scan);
  for (std::size_t i = listed; i < nodes.size(); ++i) {
    nodes[i]->state.Set(FolderNode::kUnlisted);
    to_list_.Push(nodes[i]);
    // The calling thread may wait for it: it lists it itself now.
    if (nodes[i].get() == awaited_) head_ready_.notify_all();
  }
  if (reaps) Settle(*worker);
}

// WakeIdleWorkers wakes as many idle workers as there are new pieces of
// work (a folder to list, a file to scan), not all of them: on 15 jobs each folder published woke every idle worker, which
// queued for the lock to find nothing to do, and a cached search took 1.5
// times what it took on 8 jobs. One that finds nothing sleeps again; any
// work missed is taken when a worker next looks, within kPatience.
void WalkScheduler::WakeIdleWorkers(std::size_t pieces) {
  const auto idle = static_cast<std::size_t>(idle_workers_.load(std::memory_order_relaxed));
  if (idle == 0 || pieces == 0) return;
  if (pieces >= idle) {
    work_ready_.notify_all();
    return;
  }
  for (std::size_t i = 0; i < pieces; ++i) work_ready_.notify_one();
}

// Publish makes a folder just listed known to every thread: its files
// that its lister did not claim are queued, its subfolders not being
// opened ahead put up for listing.
void WalkScheduler::Publish(const std::shared_ptr<FolderNode>& node, bool next_to_scan) {
  node->files_left = node->files.size();
  node->children_unlisted = node->children.size();
  ReleaseIfDone(*node);
  if (node->parent != nullptr) {
    FolderNode& parent = const_cast<FolderNode&>(*node->parent);
    --parent.children_unlisted;
    ReleaseIfDone(parent);
  }
  if (!node->files.empty()) {
    files_unreported_.fetch_add(node->files.size(), std::memory_order_relaxed);
    const std::size_t unclaimed = node->files.size() - node->claimed_by_lister;
    if (unclaimed > 0) {
      files_unclaimed_ += unclaimed;
      if (next_to_scan) {
        to_scan_.push_front(node.get());
      } else {
        to_scan_.push_back(node.get());
      }
    }
  }
  folders_waiting_.fetch_add(node->children.size(), std::memory_order_relaxed);
  to_list_.DropListedOnTop();
  for (const std::shared_ptr<FolderNode>& child : node->children) {
    if (!child->opening_ahead) to_list_.Push(child);
  }
  // Last: once the calling thread reads it, it may go on to let go of the
  // folder's parent.
  node->state.Set(FolderNode::kListed);
  // Each file left to scan is a piece of work: a folder of a thousand
  // files is shared among every idle worker, as each takes its share, and
  // one of three files wakes three at most.
  const std::size_t files_left = node->files.size() > node->claimed_by_lister
                                     ? node->files.size() - node->claimed_by_lister
                                     : 0;
  WakeIdleWorkers(node->children.size() + files_left);
  if (node.get() == awaited_) head_ready_.notify_all();
}

// List reads a folder into the thread's `reading`, through `opened`
// where it was opened ahead.
void WalkScheduler::List(FolderNode& node, platform::FolderHandle opened,
                         platform::FolderReading& reading) {
  // A folder opened ahead counts among the open folders until its handle
  // is closed here, or kept open.
  struct AheadCount {
    std::atomic<int>& open_folders;
    bool counted;
    ~AheadCount() {
      if (counted) open_folders.fetch_sub(1);
    }
  } ahead{open_folders_, opened != platform::kInvalidHandle};
  platform::SubfolderToRead known;
  // The parent stays open until this folder is read (see children_unlisted).
  if (node.parent != nullptr) {
    known.parent = node.parent->open;
    known.name_offset = node.parent->base.size();
  }
  if (node.listed_identified) known.listed_id = &node.listed_id;
  known.opened = opened;
  known.note_storage = jobs_when_cold_ > share_.jobs &&
                       !grow_wanted_.load(std::memory_order_relaxed) &&
                       listings_.fetch_add(1, std::memory_order_relaxed) % kNoteEvery == 0;
  file_system_.ReadSubfolder(node.base, known, mask_, &reading);
  if (reading.from_storage &&
      cold_listings_.fetch_add(1, std::memory_order_relaxed) + 1 == kColdListings) {
    grow_wanted_.store(true, std::memory_order_release);
    head_ready_.notify_all();  // the calling thread starts them
  }
  platform::OwnedFolder folder = platform::TakeFolder(file_system_, reading);
  RaiseIfOutOfHandles(node.base, reading.system_error);

  node.identified = reading.identified;
  node.id = reading.id;
  if (node.identified) {
    for (const FolderNode* above = node.parent; above != nullptr; above = above->parent) {
      if (above->identified && above->id == node.id) {
        node.loops_back = true;  // a link back up: that subtree is being walked already
        return;
      }
    }
  }
  if (!reading.complete) {
    node.too_large = true;
    reading.Clear();  // the rest of its parts is read again by SearchAlone
    return;
  }

  // One allocation for the paths of all the folder's files, and one for
  // their tasks.
  std::size_t matching = 0;
  std::size_t path_bytes = 0;
  for (std::size_t i = 0; i < reading.Size(); ++i) {
    const platform::FolderReading::Entry& entry = reading.At(i);
    if ((entry.passes & platform::FolderReading::kMaskPass) == 0) continue;
    ++matching;
    path_bytes += node.base.size() + reading.Name(entry).size() + 1;
  }
  node.files.resize(matching);
  node.paths.reserve(path_bytes);
  std::size_t next = 0;
  for (std::size_t i = 0; i < reading.Size(); ++i) {
    const platform::FolderReading::Entry& entry = reading.At(i);
    const std::string_view name = reading.Name(entry);
    if (entry.passes & platform::FolderReading::kMaskPass) {
      FileTask& file = node.files[next++];
      const std::size_t start = node.paths.size();
      node.paths.append(node.base).append(name).push_back('\0');
      file.path = std::string_view(node.paths).substr(start, node.base.size() + name.size());
      file.name_offset = node.base.size();
      file.kind = entry.kind;
      file.node = &node;
      file.is_folder = IsFolderEntry(entry);
    }
    if (!subfolders_.Enters(entry, name)) continue;
    std::string folder;
    folder.reserve(node.base.size() + name.size());
    folder.append(node.base).append(name);
    auto child = std::make_shared<FolderNode>(&node, std::move(folder));
    child->position = WalkPosition(node.position, node.children.size());
    child->listed_identified = entry.identified;
    child->listed_id = entry.id;
    child->base = FolderBase(file_system_, child->folder);
    node.children.push_back(std::move(child));
  }
  if ((!node.files.empty() || !node.children.empty()) &&
      folder.IsOpen() && (ahead.counted || open_folders_.load() < share_.open_folders)) {
    if (!ahead.counted) open_folders_.fetch_add(1);
    ahead.counted = false;  // it stays counted while kept open
    node.open = folder.Release();
  }
}

}  // namespace kw
