#include "search/parallel_scan.h"

#include <system_error>

#include "search/io_error.h"

namespace kw {

ParallelScan::ParallelScan(platform::FileSystem& file_system, LineSink& results,
                           const std::string& keyword, int jobs, int window)
    : file_system_(file_system),
      results_(results),
      keyword_(keyword),
      caller_scanner_(keyword),
      slots_(static_cast<std::size_t>(window < 1 ? 1 : window)) {
  try {
    for (int i = 1; i < jobs; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked for: the results stay the
    // same, since the calling thread scans whatever no worker takes.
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
  std::unique_lock lock(mutex_);
  while (tail_ - head_ == slots_.size()) {
    ReportDone(lock);
    if (tail_ - head_ < slots_.size()) break;
    HelpOrWait(lock);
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
  ReportDone(lock);
}

void ParallelScan::Finish() {
  std::unique_lock lock(mutex_);
  while (head_ < tail_) {
    ReportDone(lock);
    if (head_ < tail_) HelpOrWait(lock);
  }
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
    const std::uint64_t index = claimed_++;
    Slot& slot = slots_[index % slots_.size()];
    lock.unlock();
    ScanSlot(slot, scanner);
    lock.lock();
    slot.done = true;
    if (caller_waiting_ && index == head_) head_done_.notify_one();
  }
}

// ScanSlot runs outside the lock: a claimed slot belongs to its scanner
// until it is marked done.
void ParallelScan::ScanSlot(Slot& slot, KeywordScanner& scanner) {
  try {
    slot.result = ScanEntry(file_system_, WalkEntry{slot.path, slot.name_offset, slot.open_hint, slot.folder},
                            scanner, &stop_scans_);
  } catch (...) {
    slot.error = std::current_exception();
  }
}

void ParallelScan::HelpOrWait(std::unique_lock<std::mutex>& lock) {
  if (claimed_ < tail_) {
    Slot& slot = slots_[claimed_++ % slots_.size()];
    lock.unlock();
    ScanSlot(slot, caller_scanner_);
    lock.lock();
    slot.done = true;
    return;
  }
  caller_waiting_ = true;
  head_done_.wait(lock, [this] { return slots_[head_ % slots_.size()].done; });
  caller_waiting_ = false;
}

void ParallelScan::ReportDone(std::unique_lock<std::mutex>& lock) {
  while (head_ < tail_ && slots_[head_ % slots_.size()].done) {
    Slot& slot = slots_[head_ % slots_.size()];
    // A done slot is touched by no worker, and tail_ cannot reach it while
    // head_ stays, so it is reported without the lock.
    lock.unlock();
    try {
      Report(slot);
    } catch (...) {
      failed_ = true;
      throw;  // the lock stays released; the destructor stops the workers
    }
    slot.folder.reset();
    lock.lock();
    ++head_;
  }
}

void ParallelScan::Report(Slot& slot) {
  if (slot.error) std::rethrow_exception(slot.error);
  if (slot.result.outcome == FileScanResult::kHit) results_.Append(slot.path);
  if (slot.result.system_error != 0) RaiseInOutError(platform::IoErrorCode(slot.result.system_error));
}

}  // namespace kw
