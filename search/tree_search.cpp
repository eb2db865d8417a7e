#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/batch_scan.h"
#include "search/content_scanner.h"
#include "search/file_scan.h"
#include "search/folder_walk.h"
#include "search/handle_budget.h"
#include "search/io_error.h"
#include "search/spinning_mutex.h"
#include "search/subfolder_filter.h"
#include "search/thread_annotations.h"
#include "search/walk_position.h"
#include "search/walk_rules.h"
#include "search/walk_tasks.h"

namespace kw {

namespace {

using Clock = std::chrono::steady_clock;

// How long a thread waits for I/O or for others before it looks at the stop
// flag and the clock again.
constexpr std::chrono::milliseconds kPatience{20};

// StopRequested ends a search that was asked to stop, on the calling thread.
struct StopRequested {};

// Reporter is the calling thread's end of a search: it hands on each entry
// of a mask pass in walk order (its result, then its error), counts what
// it has handed on, keeps the window alive and looks for a stop. What the
// caller's own code raises (the results' sink, the keep-alive) is told
// apart from what the search's own work raises: memory that runs out in
// the latter is worked around (see SearchFolder).
class Reporter {
 public:
  Reporter(LineSink& results, const SearchOptions& options)
      : results_(results), options_(options) {}  // a keep-alive is due at once

  bool StopAsked() const {
    return options_.stop != nullptr && options_.stop->load(std::memory_order_relaxed);
  }

  void CheckStop() const {
    if (StopAsked()) throw StopRequested();
  }

  // KeepAliveIfDue calls the caller's keep-alive once its interval has
  // passed: a steady stream of results must not starve a window of its
  // turns.
  void KeepAliveIfDue() {
    if (!options_.keep_alive || Clock::now() - last_keep_alive_ < options_.keep_alive_interval)
      return;
    last_keep_alive_ = Clock::now();
    in_callers_code_ = true;
    options_.keep_alive();
    in_callers_code_ = false;
  }

  void SetFolder(std::string_view base) {
    if (options_.progress != nullptr) options_.progress->SetFolder(base);
  }

  // Report hands on one entry of a mask pass, with the outcome of its
  // scan. Only files count as checked ("." and ".." and other folders
  // that the mask matched do not).
  void Report(const std::string& path, const platform::ScanJob& scan, bool is_file) {
    const bool hit = scan.outcome == platform::ScanJob::kHit;
    if (options_.progress != nullptr) {
      if (is_file) options_.progress->AddChecked(1);
      if (hit) options_.progress->AddFound(1);
      if (scan.unreadable) options_.progress->AddUnreadable(1);
    }
    if (hit) {
      in_callers_code_ = true;
      results_.Append(path);
      in_callers_code_ = false;
    }
    ++handed_on_;
    if (scan.system_error != 0) {
      // The file's error ends the search here, even as "Out of memory".
      in_callers_code_ = true;
      RaiseFileError(path, scan.system_error);
    }
  }

  // HandedOn is how many entries Report has handed on.
  std::size_t HandedOn() const { return handed_on_; }

  // InCallersCode is true once the caller's own code has raised, or the
  // error of a file: the search ends with it, whatever it is.
  bool InCallersCode() const { return in_callers_code_; }

 private:
  LineSink& results_;
  const SearchOptions& options_;
  Clock::time_point last_keep_alive_;
  std::size_t handed_on_ = 0;
  bool in_callers_code_ = false;
};

// FirstThenSource gives `first` for the first folder a walk asks about and
// `rest` for every later one: a walk asks for the mask of its first folder
// itself, and where the search asked already, the answer is given again.
class FirstThenSource final : public MaskSource {
 public:
  FirstThenSource(const MaskSource& first, const MaskSource& rest) : first_(first), rest_(rest) {}
  std::string CurrentMask() const override {
    if (asked_) return rest_.CurrentMask();
    asked_ = true;
    return first_.CurrentMask();
  }

 private:
  const MaskSource& first_;
  const MaskSource& rest_;
  mutable bool asked_ = false;
};

// SearchAlone searches `folder` and all below it on the calling thread, one
// file at a time, as the walk of one job does, but hands on nothing for
// the first `skip` entries of its mask passes (they were handed on
// already). `ancestors` are the folders above it that the walk is in.
void SearchAlone(platform::FileSystem& file_system, const MaskSource& masks,
                 const std::string& folder, const std::vector<platform::FolderId>& ancestors,
                 std::string_view excluded_folders, platform::ContentScanner& scanner,
                 const std::atomic<bool>* stop, Reporter& reporter, std::size_t skip = 0) {
  std::string last_base;
  WalkFolderEntries(
      file_system, masks, folder,
      [&](const WalkEntry& entry) {
        reporter.KeepAliveIfDue();
        reporter.CheckStop();
        if (skip > 0) {
          --skip;
          return;
        }
        const platform::ScanJob scan = ScanEntry(file_system, entry, scanner, stop);
        if (scan.outcome == platform::ScanJob::kAbandoned) throw StopRequested();
        const std::string_view base(entry.path.data(), entry.name_offset);
        if (base != last_base) {
          last_base.assign(base);
          reporter.SetFolder(base);
        }
        reporter.Report(entry.path, scan, !entry.is_folder);
      },
      1, ancestors, excluded_folders);
}

class TreeSearch {
 public:
  TreeSearch(platform::FileSystem& file_system, const MaskSource& mask, Reporter& reporter,
             const std::string& keyword, const SearchOptions& options)
      : file_system_(file_system),
        mask_(mask),
        reporter_(reporter),
        keyword_(keyword),
        options_(options),
        subfolders_(options.excluded_folders),
        share_(ShareHandles(options.jobs)),
        // The calling thread does the work itself on one job. On several it
        // reports, and lists folders while it waits, but scans no file: a
        // slow file would keep it from reporting an error that is due, a
        // stop, or the window's turn.
        caller_works_(share_.jobs <= 1),
        file_window_(options.max_in_flight > 0
                         ? static_cast<std::size_t>(options.max_in_flight)
                         : kFilesAheadPerJob * static_cast<std::size_t>(share_.jobs)) {}

  // Allocates nothing and throws nothing: it may run because memory ran out.
  ~TreeSearch() {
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

  TreeSearch(const TreeSearch&) = delete;
  TreeSearch& operator=(const TreeSearch&) = delete;

  // Run searches `folder`, whose mask is `first_mask` (the one the walk
  // ahead uses).
  SearchEnd Run(const std::string& folder, const std::string& first_mask) {
    first_mask_ = first_mask;
    root_ = std::make_shared<FolderNode>(nullptr, folder);
    root_->base = FolderBase(file_system_, folder);
    {
      std::lock_guard lock(mutex_);
      to_list_.Push(root_);
      ++folders_waiting_;
    }
    StartWorkers();
    try {
      ReportFolder(root_, /*mask_read=*/true);
    } catch (const StopRequested&) {
      return SearchEnd::kStopped;
    }
    return SearchEnd::kCompleted;
  }

 private:
  // ---- the calling thread: results in walk order ----

  void ReportFolder(const std::shared_ptr<FolderNode>& node, bool mask_read) {
    CheckStop();
    if (node->state.Get() != FolderNode::kListed) {
      std::unique_lock lock(mutex_);
      WaitUntil(lock, [&] { return node->state.Get() == FolderNode::kListed; }, &node, nullptr);
    }
    folders_waiting_.fetch_sub(1, std::memory_order_relaxed);
    if (node->error) std::rethrow_exception(node->error);
    if (node->loops_back) return;
    if (node->too_large) return SearchAlone(*node, mask_read);

    const std::string mask = mask_read ? first_mask_ : mask_.CurrentMask();
    reporter_.SetFolder(node->base);
    if (mask == first_mask_) {
      ReportFiles(*node);
    } else {
      DropFiles(*node);
      SearchMaskPassAgain(*node, mask);
    }

    for (std::shared_ptr<FolderNode>& child : node->children) {
      ReportFolder(child, false);
      child.reset();  // its subtree is done: let it go
    }
  }

  void ReportFiles(FolderNode& node) {
    for (FileTask& file : node.files) {
      reporter_.KeepAliveIfDue();
      CheckStop();
      if (file.state.Get() != FileTask::kDone) {
        std::unique_lock lock(mutex_);
        WaitUntil(lock, [&] { return file.state.Get() == FileTask::kDone; }, nullptr, &file);
      }
      // Room in the window again: a worker that stopped for want of it
      // may walk on.
      if (files_unreported_.fetch_sub(1, std::memory_order_relaxed) == file_window_ / 2 &&
          idle_workers_.load(std::memory_order_relaxed) > 0) {
        work_ready_.notify_all();
      }
      if (file.outcome == platform::ScanJob::kAbandoned) {
        // The search was ended on another thread.
        std::lock_guard lock(mutex_);
        if (worker_error_) std::rethrow_exception(worker_error_);
        throw StopRequested();
      }
      reporter_.Report(file.full_path, file, !file.is_folder);
    }
  }

  // DropFiles forgets the files listed ahead with another mask, once no
  // scanner holds them any more.
  void DropFiles(FolderNode& node) {
    std::unique_lock lock(mutex_);
    to_scan_.erase(std::remove(to_scan_.begin(), to_scan_.end(), &node), to_scan_.end());
    for (FileTask& file : node.files) {
      if (file.state.Get() == FileTask::kWaiting) {
        file.state.Set(FileTask::kDone);
        --node.files_left;
      }
      WaitUntil(lock, [&] { return file.state.Get() == FileTask::kDone; }, nullptr, &file);
      files_unreported_.fetch_sub(1, std::memory_order_relaxed);
    }
    node.next_to_claim = node.files.size();
    ReleaseIfDone(node);
  }

  // ReleaseIfDone hands a folder that nothing needs open any more to the
  // workers to close: through its batch scanner, a worker closes it along
  // with the files it waits for. It counts as open until then.
  void ReleaseIfDone(FolderNode& node) KW_REQUIRES(mutex_) {
    if (node.files_left != 0 || node.children_unlisted != 0 || node.opens_pending != 0) return;
    if (node.open == platform::kInvalidHandle) return;
    to_close_.push_back(node.open);
    node.open = platform::kInvalidHandle;
  }

  // CloseFolders closes the folders in `closing` through `batch`.
  void CloseFolders(platform::BatchScanner& batch, std::vector<platform::FolderHandle>& closing) {
    for (const platform::FolderHandle folder : closing) batch.CloseFolder(folder);
    open_folders_.fetch_sub(static_cast<int>(closing.size()));
    closing.clear();
  }

  // SearchMaskPassAgain lists the folder with the mask its source gives now
  // and scans those entries here, one by one: part by part where the folder
  // is read in parts, until its mask pass is over.
  void SearchMaskPassAgain(const FolderNode& node, const std::string& mask) {
    platform::FolderReading reading;
    file_system_.ReadFolder(node.base, mask, &reading);
    platform::TakeFolder(file_system_, reading).Reset();
    const std::shared_ptr<const OpenFolder> no_folder;
    platform::ContentScanner& scanner = CallerScanner();
    std::string path;
    for (;;) {
      RaiseIfOutOfHandles(node.base, reading.system_error);
      // Parts give the subfolder pass only after the whole mask pass: the
      // first entry of that pass ends what there is to scan.
      bool mask_pass_over = false;
      for (std::size_t i = 0; i < reading.Size(); ++i) {
        const platform::FolderReading::Entry& entry = reading.At(i);
        if ((entry.passes & platform::FolderReading::kMaskPass) == 0) {
          mask_pass_over = true;
          continue;
        }
        CheckStop();
        path.assign(node.base).append(reading.Name(entry));
        const platform::ScanJob scan =
            ScanEntry(file_system_,
                      WalkEntry{path, node.base.size(), entry.kind, no_folder, IsFolderEntry(entry)},
                      scanner, options_.stop);
        if (scan.outcome == platform::ScanJob::kAbandoned) throw StopRequested();
        reporter_.Report(path, scan, !IsFolderEntry(entry));
      }
      if (reading.complete || mask_pass_over) return;
      file_system_.ReadFolderOn(&reading);
    }
  }

  // SearchAlone searches a folder too large for one reading, and all below
  // it, here, one file at a time, as the plain walk does.
  void SearchAlone(const FolderNode& node, bool mask_read) {
    std::vector<platform::FolderId> ancestors;
    for (const FolderNode* above = node.parent; above != nullptr; above = above->parent)
      if (above->identified) ancestors.push_back(above->id);
    std::reverse(ancestors.begin(), ancestors.end());
    const FixedMask first(first_mask_);
    const FirstThenSource masks(mask_read ? static_cast<const MaskSource&>(first) : mask_, mask_);
    kw::SearchAlone(file_system_, masks, node.folder, ancestors, options_.excluded_folders,
                    CallerScanner(), options_.stop, reporter_);
  }

  platform::ContentScanner& CallerScanner() {
    if (!caller_scanner_) {
      caller_scanner_ = MakeContentScanner(keyword_, options_.content,
                                           platform::StopFlags(&abort_, options_.stop));
    }
    return *caller_scanner_;
  }

  bool StopAsked() const { return reporter_.StopAsked(); }

  void CheckStop() {
    if (StopAsked()) {
      abort_.store(true);
      throw StopRequested();
    }
  }

  static const void* AsAwaited(const FileTask& file) {
    return static_cast<const platform::ScanJob*>(&file);
  }

  // WaitUntil returns once `ready` holds, working meanwhile where the
  // calling thread works, listing `wanted` itself if no one has taken it,
  // and keeping the window alive. The thread that settles `awaited` (a file
  // or a folder) wakes it; nothing else does, but errors and the patience.
  template <typename Ready>
  void WaitUntil(std::unique_lock<SpinningMutex>& lock, Ready ready,
                 const std::shared_ptr<FolderNode>* wanted, const FileTask* waited_file) {
    const void* awaited = wanted != nullptr ? static_cast<const void*>(wanted->get())
                                            : AsAwaited(*waited_file);
    while (!ready()) {
      if (worker_error_) std::rethrow_exception(worker_error_);
      if (wanted != nullptr && (*wanted)->state.Get() == FolderNode::kUnlisted &&
          !(*wanted)->opening_ahead) {
        // The walk cannot go on without it: list it now.
        (*wanted)->state.Set(FolderNode::kListing);
        ListAndPublish(lock, *wanted, caller_worker_.get(), /*next_to_scan=*/true);
        continue;
      }
      if (waited_file != nullptr && waited_file->state.Get() == FileTask::kWaiting) {
        ScanNext(waited_file->node);
      }
      if (caller_works_) {
        if (!caller_worker_) {
          lock.unlock();
          caller_worker_ = std::make_unique<Worker>(*this, /*reports_its_scans=*/true);
          lock.lock();
        }
        if (!WorkOnce(lock, *caller_worker_)) head_ready_.wait_for(lock, kPatience);
      } else if (std::shared_ptr<FolderNode> node =
                     !Ending() && WalkAheadMayGrow() ? PopFolder() : nullptr) {
        ListAndPublish(lock, node, nullptr);
      } else {
        awaited_ = awaited;
        head_ready_.wait_for(lock, std::min<std::chrono::milliseconds>(
                                       kPatience, options_.keep_alive_interval));
        awaited_ = nullptr;
      }
      // What has come in counts before a stop asked for meanwhile: a file
      // whose scan ended keeps its result.
      if (ready()) return;
      lock.unlock();
      CheckStop();
      reporter_.KeepAliveIfDue();
      lock.lock();
    }
  }

  // ---- every working thread ----

  struct Worker {
    // The calling thread's scans keep the window alive between blocks, as
    // its batch scanner's reads may not come back through the file system
    // the search was given.
    Worker(TreeSearch& search, bool reports_its_scans)
        : batch(search.file_system_.NewBatchScanner(
              [&search] {
                return MakeContentScanner(
                    search.keyword_, search.options_.content,
                    platform::StopFlags(&search.abort_, search.options_.stop));
              },
              platform::StopFlags(&search.abort_, search.options_.stop,
                                  reports_its_scans && search.options_.keep_alive
                                      ? &search.keep_alive_between_blocks_
                                      : nullptr))),
          most_files(reports_its_scans && batch->ScansOnlyInWait() ? 1 : batch->Capacity()) {
      // Room for every job in flight: a worker that stops waits for them
      // without allocating.
      done.reserve(batch->Capacity());
    }
    std::unique_ptr<platform::BatchScanner> batch;
    // The calling thread on one job takes one file at a time from a
    // scanner that works only while it waits: each result is out as soon
    // as it is known, and a failing file ends the search before the next
    // one is opened, as in the walk of one job.
    std::size_t most_files;
    std::vector<platform::ScanJob*> done;
    std::vector<platform::FolderHandle> closing;
    // The folder this thread reads, kept for its memory.
    platform::FolderReading reading;
  };

  void StartWorkers() {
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

  void StopWorkers() {
    abort_.store(true);
    {
      std::lock_guard lock(mutex_);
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
  void Drain(Worker& worker) {
    while (worker.batch->InFlight() > 0) {
      worker.done.clear();
      worker.batch->WaitForSome(&worker.done, kPatience);
      std::lock_guard lock(mutex_);
      for (platform::ScanJob* job : worker.done) {
        if (job->opens_folder) OpenAheadAbandoned(static_cast<FolderOpenTask*>(job));
      }
    }
  }

  // OpenAheadAbandoned settles an open ahead that comes back while the
  // search ends: its folder is closed at once. Allocates nothing.
  void OpenAheadAbandoned(FolderOpenTask* task) KW_REQUIRES(mutex_) {
    FolderNode& node = *task->node;
    --const_cast<FolderNode&>(*node.parent).opens_pending;
    node.opening_ahead = false;
    file_system_.CloseFolder(task->opened);
    open_folders_.fetch_sub(1);
    // Last: this may let both folders go, and the task with them.
    const std::shared_ptr<FolderNode> hold = std::move(task->hold);
    const std::shared_ptr<FolderNode> hold_parent = std::move(task->hold_parent);
  }

  void WorkerLoop() {
    try {
      Worker worker(*this, /*reports_its_scans=*/false);
      std::unique_lock lock(mutex_);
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
      std::lock_guard lock(mutex_);
      if (!worker_error_) worker_error_ = std::current_exception();
      abort_.store(true);
      head_ready_.notify_all();  // whatever the calling thread waits for
    }
  }

  // WorkOnce does one step of work and says whether there was any: it
  // fills the thread's scanner with the oldest waiting files, lists a
  // folder when the scanner has room and the walk ahead may grow, or waits
  // for files in flight.
  bool WorkOnce(std::unique_lock<SpinningMutex>& lock, Worker& worker) {
    const bool ending = Ending();
    if (ending && worker.batch->InFlight() == 0) return false;
    platform::BatchScanner& batch = *worker.batch;
    while (!ending && batch.InFlight() < worker.most_files) {
      FileTask* file = ClaimFile();
      if (file == nullptr) break;
      batch.Start(file);
    }
    if (!ending && batch.InFlight() < worker.most_files && WalkAheadMayGrow() &&
        !to_list_.empty()) {
      std::shared_ptr<FolderNode> node = PopFolder();
      if (node) {
        ListAndPublish(lock, node, &worker);
        return true;
      }
    }
    worker.closing.swap(to_close_);
    if (batch.InFlight() == 0) {
      if (worker.closing.empty()) return false;
      lock.unlock();
      CloseFolders(batch, worker.closing);
      lock.lock();
      return true;
    }
    lock.unlock();
    CloseFolders(batch, worker.closing);
    worker.done.clear();
    batch.WaitForSome(&worker.done, kPatience);
    lock.lock();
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
    return true;
  }

  // Ending is true once the search is being ended: no file is started then.
  bool Ending() const { return abort_.load(std::memory_order_relaxed) || StopAsked(); }

  bool WalkAheadMayGrow() const {
    return files_unreported_.load(std::memory_order_relaxed) < file_window_ &&
           folders_waiting_.load(std::memory_order_relaxed) < kFolderWindow;
  }

  FileTask* ClaimFile() KW_REQUIRES(mutex_) {
    while (!to_scan_.empty()) {
      FolderNode* node = to_scan_.front();
      while (node->next_to_claim < node->files.size()) {
        FileTask& file = node->files[node->next_to_claim++];
        if (file.state.Get() != FileTask::kWaiting) continue;
        file.state.Set(FileTask::kClaimed);
        file.folder = node->open;
        // A folder leaves the queue with its last file, before it can be
        // reported and let go.
        if (node->next_to_claim == node->files.size()) to_scan_.pop_front();
        return &file;
      }
      to_scan_.pop_front();
    }
    return nullptr;
  }

  // ScanNext puts the files of a folder that the results wait for at the
  // head of the queue: it was listed late, behind folders further on.
  void ScanNext(FolderNode* node) KW_REQUIRES(mutex_) {
    if (!to_scan_.empty() && to_scan_.front() == node) return;
    const auto queued = std::find(to_scan_.begin(), to_scan_.end(), node);
    if (queued == to_scan_.end()) return;
    to_scan_.erase(queued);
    to_scan_.push_front(node);
  }

  // OpenAhead has the worker's batch scanner open the subfolders of a
  // folder just listed along with its files, as far as the handles allow
  // (half of those for open folders: the rest keeps folders open for their
  // files).
  void OpenAhead(Worker& worker, const std::shared_ptr<FolderNode>& node)
      KW_REQUIRES(mutex_) {
    platform::BatchScanner& batch = *worker.batch;
    if (!batch.OpensFolders() || node->open == platform::kInvalidHandle) return;
    for (const std::shared_ptr<FolderNode>& child : node->children) {
      if (batch.InFlight() >= batch.Capacity() ||
          open_folders_.load() >= share_.open_folders / 2) {
        return;
      }
      FolderOpenTask& task = child->ahead;
      task.opens_folder = true;
      task.folder = node->open;
      task.path = &child->base;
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
  void FolderOpenedAhead(FolderOpenTask* task) KW_REQUIRES(mutex_) {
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
      if (idle_workers_.load(std::memory_order_relaxed) > 0) work_ready_.notify_all();
    }
    ReleaseIfDone(parent);
    // Last: this may let both folders go, and the task with them.
    const std::shared_ptr<FolderNode> hold = std::move(task->hold);
    const std::shared_ptr<FolderNode> hold_parent = std::move(task->hold_parent);
  }

  void Finished(FileTask* file) KW_REQUIRES(mutex_) {
    FolderNode& node = *file->node;
    --node.files_left;
    ReleaseIfDone(node);
    // Last: once the calling thread reads it, it may let go of the folder.
    file->state.Set(FileTask::kDone);
  }

  std::shared_ptr<FolderNode> PopFolder() KW_REQUIRES(mutex_) {
    while (!to_list_.empty()) {
      std::shared_ptr<FolderNode> node = to_list_.Pop();
      // Gone, or taken by the calling thread, which lists what it waits for.
      if (!node || node->state.Get() != FolderNode::kUnlisted) continue;
      node->state.Set(FolderNode::kListing);
      return node;
    }
    return nullptr;
  }

  // ListAndPublish reads a folder claimed for listing (outside the lock)
  // and makes its files and subfolders known.
  void ListAndPublish(std::unique_lock<SpinningMutex>& lock, const std::shared_ptr<FolderNode>& node,
                      Worker* worker, bool next_to_scan = false) {
    const platform::FolderHandle opened = node->opened_ahead;
    node->opened_ahead = platform::kInvalidHandle;
    lock.unlock();
    try {
      List(*node, opened, worker != nullptr ? worker->reading : caller_reading_);
    } catch (...) {
      node->error = std::current_exception();
      node->files.clear();
      node->children.clear();
    }
    lock.lock();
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
      if (next_to_scan) {
        to_scan_.push_front(node.get());
      } else {
        to_scan_.push_back(node.get());
      }
    }
    folders_waiting_.fetch_add(node->children.size(), std::memory_order_relaxed);
    to_list_.DropListedOnTop();
    // A folder opened ahead is put up for listing once it is open.
    if (worker != nullptr) OpenAhead(*worker, node);
    for (const std::shared_ptr<FolderNode>& child : node->children) {
      if (!child->opening_ahead) to_list_.Push(child);
    }
    // Last: once the calling thread reads it, it may go on to let go of the
    // folder's parent.
    node->state.Set(FolderNode::kListed);
    if (idle_workers_.load(std::memory_order_relaxed) > 0) work_ready_.notify_all();
    if (node.get() == awaited_) head_ready_.notify_all();
  }

  // List reads a folder into the thread's `reading`, through `opened`
  // where it was opened ahead.
  void List(FolderNode& node, platform::FolderHandle opened, platform::FolderReading& reading) {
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
    file_system_.ReadSubfolder(node.base, known, first_mask_, &reading);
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

    std::size_t matching = 0;
    for (std::size_t i = 0; i < reading.Size(); ++i)
      if (reading.At(i).passes & platform::FolderReading::kMaskPass) ++matching;
    node.files.resize(matching);
    std::size_t next = 0;
    for (std::size_t i = 0; i < reading.Size(); ++i) {
      const platform::FolderReading::Entry& entry = reading.At(i);
      const std::string_view name = reading.Name(entry);
      if (entry.passes & platform::FolderReading::kMaskPass) {
        FileTask& file = node.files[next++];
        file.full_path.reserve(node.base.size() + name.size());
        file.full_path.assign(node.base).append(name);
        file.path = &file.full_path;
        file.name_offset = node.base.size();
        file.kind = entry.kind;
        file.node = &node;
        file.is_folder = IsFolderEntry(entry);
      }
      if (!subfolders_.Enters(entry, name)) continue;
      auto child = std::make_shared<FolderNode>(&node, node.base + std::string(name));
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

  // The walk ahead: at most kFilesAheadPerJob listed files per job, and
  // kFolderWindow known folders, wait to be reported.
  static constexpr std::size_t kFilesAheadPerJob = 512;
  static constexpr std::size_t kFolderWindow = 4096;

  platform::FileSystem& file_system_;
  const MaskSource& mask_;
  Reporter& reporter_;
  const std::string keyword_;
  const SearchOptions& options_;
  const SubfolderFilter subfolders_;
  const HandleShare share_;
  bool caller_works_;
  const std::size_t file_window_;
  std::string first_mask_;
  const std::function<void()> keep_alive_between_blocks_ = [this] { reporter_.KeepAliveIfDue(); };
  std::unique_ptr<platform::ContentScanner> caller_scanner_;
  std::unique_ptr<Worker> caller_worker_;
  platform::FolderReading caller_reading_;  // where the calling thread lists without a worker
  std::atomic<int> open_folders_{0};  // kept open, or waiting to be closed
  // The tree outlives the threads that work on it (see ~TreeSearch).
  std::shared_ptr<FolderNode> root_;

  std::atomic<bool> abort_{false};  // read by the scanners between blocks
  SpinningMutex mutex_;
  std::condition_variable_any work_ready_;  // idle workers wait here
  std::condition_variable_any head_ready_;  // the calling thread waits here
  FoldersToList to_list_ KW_GUARDED_BY(mutex_);
  // Folders with files not yet claimed.
  std::deque<FolderNode*> to_scan_ KW_GUARDED_BY(mutex_);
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

}  // namespace

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask,
                       LineSink& results, const std::string& folder, const std::string& keyword,
                       const SearchOptions& options) {
  Reporter reporter(results, options);
  const std::string first_mask = mask.CurrentMask();
  try {
    TreeSearch search(file_system, mask, reporter, keyword, options);
    return search.Run(folder, first_mask);
  } catch (const std::bad_alloc&) {
    if (reporter.InCallersCode()) throw;
  }
  // Memory ran out in the search's own work (its threads, their rings and
  // buffers, the walk ahead), which is gone now: the rest of the tree is
  // searched here, one file at a time, as one plain job searches it, after
  // the entries already handed on. What runs out then is the search's
  // error, "Out of memory", at the same entry on every run.
  try {
    const FixedMask first(first_mask);
    const FirstThenSource masks(first, mask);
    const std::unique_ptr<platform::ContentScanner> scanner =
        MakeContentScanner(keyword, options.content, platform::StopFlags(options.stop));
    SearchAlone(file_system, masks, folder, {}, options.excluded_folders, *scanner, options.stop,
                reporter, reporter.HandedOn());
  } catch (const StopRequested&) {
    return SearchEnd::kStopped;
  }
  return SearchEnd::kCompleted;
}

}  // namespace kw
