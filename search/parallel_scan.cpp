#include "search/parallel_scan.h"

#include <system_error>

#include "search/io_error.h"

namespace kw {

ParallelScan::ParallelScan(platform::FileSystem& file_system, LineSink& results,
                           const std::string& keyword, int jobs, int window,
                           std::function<void()> keep_alive, std::chrono::milliseconds interval,
                           const std::atomic<bool>* stop, SearchProgress* progress)
    : file_system_(file_system),
      results_(results),
      keyword_(keyword),
      slots_(static_cast<std::size_t>(window < 1 ? 1 : window)),
      // The calling thread sleeps until a quarter of the window can be
      // reported at once, rather than waking for every file.
      batch_(slots_.size() / 4 > 0 ? slots_.size() / 4 : 1),
      keep_alive_(std::move(keep_alive)),
      keep_alive_interval_(interval),
      stop_(stop),
      progress_(progress),
      last_keep_alive_(std::chrono::steady_clock::now()) {
  try {
    for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked for: the results stay the
    // same, and with none at all the calling thread scans every file.
  }
}

ParallelScan::~ParallelScan() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_scans_.store(true);
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ParallelScan::Add(const WalkEntry& entry) {
  CheckStop();
  std::unique_lock lock(mutex_);
  // A failure that stands ready at the head is raised at once: the search
  // ends there whatever the files after it hold.
  if (failure_ready_) ReportReady(lock);
  if (tail_ - head_ == slots_.size()) {
    WaitForReady(lock, batch_);
    ReportReady(lock);
  }
  // The free slot is out of every worker's reach until tail_ moves past it.
  Slot& slot = slots_[tail_ % slots_.size()];
  slot.path.assign(entry.path);
  slot.name_offset = entry.name_offset;
  slot.open_hint = entry.open_hint;
  slot.folder = entry.folder;
  slot.result = {};
  slot.error = nullptr;
  slot.done = false;
  ++tail_;
  if (idle_workers_ > 0) work_ready_.notify_one();
}

void ParallelScan::Finish() {
  std::unique_lock lock(mutex_);
  while (head_ < tail_) {
    WaitForReady(lock, 1);
    ReportReady(lock);
  }
}

void ParallelScan::CheckStop() {
  if (stop_ == nullptr || !stop_->load(std::memory_order_relaxed)) return;
  stop_scans_.store(true);
  failed_ = true;
  throw StopRequested();
}

void ParallelScan::WorkerLoop() {
  KeywordScanner scanner(keyword_);
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stopping_ && claimed_ == tail_) {
      ++idle_workers_;
      work_ready_.wait(lock);
      --idle_workers_;
    }
    if (stopping_) return;
    ScanNext(lock, scanner);
  }
}

// ScanNext scans the oldest waiting file outside the lock: a claimed slot
// belongs to its scanner until it is marked done.
void ParallelScan::ScanNext(std::unique_lock<std::mutex>& lock, KeywordScanner& scanner) {
  Slot& slot = slots_[claimed_++ % slots_.size()];
  lock.unlock();
  try {
    slot.result =
        ScanEntry(file_system_, WalkEntry{slot.path, slot.name_offset, slot.open_hint, slot.folder},
                  scanner, &stop_scans_);
  } catch (...) {
    slot.error = std::current_exception();
  }
  lock.lock();
  slot.done = true;
  while (head_ + ready_ < tail_) {
    const Slot& next = slots_[(head_ + ready_) % slots_.size()];
    if (!next.done) break;
    if (next.error || next.result.system_error != 0) failure_ready_ = true;
    ++ready_;
  }
  if (caller_wants_ > 0 && (ready_ >= caller_wants_ || failure_ready_)) head_ready_.notify_one();
}

void ParallelScan::WaitForReady(std::unique_lock<std::mutex>& lock, std::size_t wanted) {
  if (wanted > tail_ - head_) wanted = tail_ - head_;
  // A failure among the ready files ends the wait: nothing after it counts.
  while (ready_ < wanted && !failure_ready_) {
    if (workers_.empty()) {
      // No worker threads: scan here.
      if (!scanner_) scanner_ = std::make_unique<KeywordScanner>(keyword_);
      ScanNext(lock, *scanner_);
      continue;
    }
    caller_wants_ = wanted;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
      caller_wants_ = 0;
      lock.unlock();
      CheckStop();
    }
    if (!keep_alive_ && stop_ == nullptr) {
      head_ready_.wait(lock);
    } else if (!keep_alive_) {
      head_ready_.wait_for(lock, keep_alive_interval_);
    } else {
      head_ready_.wait_for(lock, keep_alive_interval_);
      // Due whether the wait timed out or results keep coming: a steady
      // stream of results must not starve the window of its repaints.
      if (std::chrono::steady_clock::now() - last_keep_alive_ >= keep_alive_interval_) {
        last_keep_alive_ = std::chrono::steady_clock::now();
        caller_wants_ = 0;
        lock.unlock();
        try {
          keep_alive_();
        } catch (...) {
          failed_ = true;  // it ends the search as a failing results log would
          throw;
        }
        lock.lock();
      }
    }
    caller_wants_ = 0;
  }
}

void ParallelScan::ReportReady(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t first = head_;
  const std::uint64_t end = head_ + ready_;
  // Done slots are touched by no worker, and tail_ cannot reach them while
  // head_ stays, so they are reported without the lock.
  lock.unlock();
  for (std::uint64_t index = first; index < end; ++index) {
    Slot& slot = slots_[index % slots_.size()];
    try {
      Report(slot);
    } catch (...) {
      failed_ = true;
      throw;  // the lock stays released; the destructor stops the workers
    }
    slot.folder.reset();
  }
  lock.lock();
  ready_ -= end - first;
  head_ = end;
}

void ParallelScan::Report(Slot& slot) {
  if (slot.error) std::rethrow_exception(slot.error);
  if (progress_ != nullptr) {
    const std::string_view base(slot.path.data(), slot.name_offset);
    if (base != last_folder_) {
      last_folder_.assign(base);
      progress_->SetFolder(base);
    }
    progress_->AddChecked(1);
    if (slot.result.outcome == FileScanResult::kHit) progress_->AddFound(1);
  }
  if (slot.result.outcome == FileScanResult::kHit) results_.Append(slot.path);
  if (slot.result.system_error != 0) {
    RaiseInOutError(platform::IoErrorCode(slot.result.system_error));
  }
}

}  // namespace kw
