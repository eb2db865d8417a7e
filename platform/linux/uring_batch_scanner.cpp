#include "platform/linux/uring_batch_scanner.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/linux/open_flags.h"

namespace kw::platform {

namespace {

// Files in flight per ring: 16 was fastest on cached trees (more costs
// cache footprint, not system calls: every slot has a buffer of its own).
constexpr unsigned kDefaultSlots = 16;
// The first read of each file. Larger files are read on the plain way in
// the scanner's own blocks.
constexpr std::size_t kFirstReadSize = 64 * 1024;

// The steps of a file's chain, in the low bits of each request's user data.
enum Step : std::uint64_t { kOpen = 0, kRead = 1, kProbe = 2, kClose = 3, kSteps = 4 };

std::uint64_t UserData(unsigned slot, Step step) {
  return (static_cast<std::uint64_t>(slot) << 2) | step;
}

// The thread checker follows descriptors through the calls that open and
// close them, and cannot see the ring do either: where it watches, folders
// are opened and closed the plain way, and every descriptor it sees is one
// it saw made.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadChecker = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadChecker = true;
#else
constexpr bool kUnderThreadChecker = false;
#endif
#else
constexpr bool kUnderThreadChecker = false;
#endif

// The user data of a folder's close, which belongs to no slot.
constexpr std::uint64_t kFolderClose = ~std::uint64_t{0};

unsigned SlotsWanted() {
  // For measurements: KWSEARCH_RING_SLOTS overrides the number of slots.
  if (const char* text = std::getenv("KWSEARCH_RING_SLOTS"); text != nullptr) {
    const long wanted = std::strtol(text, nullptr, 10);
    if (wanted >= 1 && wanted <= 4096) return static_cast<unsigned>(wanted);
  }
  return kDefaultSlots;
}

class UringBatchScanner final : public BatchScanner {
 public:
  UringBatchScanner(FileSystem& plain, StopFlags stop, bool folders_are_descriptors)
      : plain_(plain),
        stop_(stop),
        folders_are_descriptors_(folders_are_descriptors && !kUnderThreadChecker) {}

  ~UringBatchScanner() override {
    // The kernel may still write into the slots' buffers: wait for every
    // chain before the buffers go.
    std::vector<ScanJob*> ignored;
    while (busy_slots_ > 0 || folder_closes_ > 0) {
      if (!Reap(/*wait_for=*/1, std::chrono::milliseconds(100), &ignored, /*finish=*/false)) break;
    }
    if (ring_ready_) io_uring_queue_exit(&ring_);
  }

  // Init sets up the ring; false where io_uring cannot be used.
  bool Init(const ContentScannerFactory& make_scanner) {
    unsigned slots = SlotsWanted();
    // The ring's descriptor table counts against the descriptor limit.
    if (struct rlimit limit; getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                             limit.rlim_cur != RLIM_INFINITY) {
      slots = std::min<unsigned>(slots, static_cast<unsigned>(limit.rlim_cur / 4));
    }
    if (slots == 0) return false;

    unsigned entries = 1;
    while (entries < slots * kSteps + 8) entries <<= 1;
    io_uring_params params{};
    // One thread submits, and the kernel runs the chains' later steps only
    // while that thread waits: fewer interruptions of the scanning.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int result = io_uring_queue_init_params(entries, &ring_, &params);
    if (result == -EINVAL) {  // an older kernel: without the flags
      params = io_uring_params{};
      result = io_uring_queue_init_params(entries, &ring_, &params);
    }
    if (result < 0) return false;
    ring_ready_ = true;

    io_uring_probe* probe = io_uring_get_probe_ring(&ring_);
    const bool has_ops = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                         io_uring_opcode_supported(probe, IORING_OP_READ) &&
                         io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    if (probe != nullptr) io_uring_free_probe(probe);
    if (!has_ops) return Fail();
    if (io_uring_register_files_sparse(&ring_, slots) < 0) return Fail();
    io_uring_register_ring_fd(&ring_);  // saves a lookup per call where it works
    // The first read goes into buffers the kernel keeps mapped: a copy
    // without the user-memory checks of a plain read. Each slot registers
    // its scanner's buffer when the slot is first used; where the kernel or
    // the locked-memory limit refuses, the reads stay plain.
    buffers_registered_ = io_uring_register_buffers_sparse(&ring_, slots) == 0;

    slots_.resize(slots);
    for (unsigned i = slots; i-- > 0;) free_.push_back(i);
    make_scanner_ = make_scanner;
    plain_scanner_ = make_scanner();
    return true;
  }

  const char* Engine() const override { return "io_uring"; }
  std::size_t Capacity() const override { return slots_.size(); }
  std::size_t InFlight() const override {
    return busy_slots_ + plain_jobs_.size() + settled_.size();
  }

  bool OpensFolders() const override { return folders_are_descriptors_; }

  void Start(ScanJob* job) override {
    // A chain must not be cut by a full queue (a read could then run
    // before its open): room for all of it is made first.
    if (io_uring_sq_space_left(&ring_) < kSteps) io_uring_submit(&ring_);
    if (job->opens_folder) return StartFolderOpen(job);
    if (job->kind != EntryKind::kRegularFile || !plain_scanner_->CanMatch() || free_.empty() ||
        io_uring_sq_space_left(&ring_) < kSteps) {
      plain_jobs_.push_back(job);
      return;
    }
    const unsigned index = free_.back();
    free_.pop_back();
    Slot& slot = slots_[index];
    // A slot's scanner is made when the slot is first used: a search that
    // meets few files makes few.
    if (!slot.scanner) {
      slot.scanner = make_scanner_();
      slot.scanner->Reset();
      RegisterBuffer(index, slot);
    }
    slot.job = job;
    slot.pending = kSteps;
    slot.scanner->Reset();
    QueueChain(index, slot);
    ++busy_slots_;
  }

  // StartFolderOpen queues the open of a folder, in a slot of its own.
  void StartFolderOpen(ScanJob* job) {
    const bool in_folder = job->folder != kInvalidHandle;
    const char* name = job->path->c_str() + (in_folder ? job->name_offset : 0);
    job->opened = kInvalidHandle;
    // A folder whose path the system would not take is not read (see the
    // folder reading), however it could be opened.
    if (free_.empty() || io_uring_sq_space_left(&ring_) < 1 || job->path->size() >= PATH_MAX) {
      // Not opened ahead: left to the folder reading.
      job->system_error = 0;
      settled_.push_back(job);
      return;
    }
    const unsigned index = free_.back();
    free_.pop_back();
    Slot& slot = slots_[index];
    slot.job = job;
    slot.pending = 1;
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_openat(sqe, in_folder ? static_cast<int>(job->folder) : AT_FDCWD, name,
                         kFolderOpenFlags, 0);
    sqe->user_data = UserData(index, kOpen);
    ++busy_slots_;
  }

  void CloseFolder(FolderHandle folder) override {
    // With files in flight a wait is due anyway: the close goes with it.
    // The handle stays open until then, so a few at most are held back.
    if (!folders_are_descriptors_ || busy_slots_ == 0 ||
        folder_closes_ >= kMostHeldFolderCloses || io_uring_sq_space_left(&ring_) <= kSteps) {
      plain_.CloseFolder(folder);
      return;
    }
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_close(sqe, static_cast<int>(folder));
    sqe->user_data = kFolderClose;
    ++folder_closes_;
  }

  void WaitForSome(std::vector<ScanJob*>* done, std::chrono::milliseconds patience) override {
    if (!settled_.empty()) {
      done->insert(done->end(), settled_.begin(), settled_.end());
      settled_.clear();
      return;
    }
    if (!plain_jobs_.empty()) {
      // The plain ones first: most are entries that the folder reading knows
      // cannot be opened (folders in the mask pass), settled without a call.
      ScanJob* job = plain_jobs_.back();
      plain_jobs_.pop_back();
      ScanOneFile(plain_, *plain_scanner_, stop_, job);
      done->push_back(job);
      return;
    }
    if (busy_slots_ == 0 && folder_closes_ == 0) return;
    // Cached files complete while the kernel works through the chains, all
    // in this one wait: wait for every completion still owed (or for the
    // patience to run out, where a file must come from the disk).
    unsigned owed = folder_closes_;
    for (const Slot& slot : slots_) owed += static_cast<unsigned>(slot.pending);
    Reap(owed, patience, done, true);
  }

 private:
  struct Slot {
    ScanJob* job = nullptr;
    std::unique_ptr<ContentScanner> scanner;
    int pending = 0;  // completions still to come
    int results[kSteps] = {};
    char probe = 0;
    // Where the slot's registered buffer starts (see RegisterBuffer), or
    // null.
    const char* registered_area = nullptr;
  };

  bool Fail() {
    io_uring_queue_exit(&ring_);
    ring_ready_ = false;
    return false;
  }

  // NextSqe is the next free entry of the submission queue; Start has made
  // room for the whole chain.
  io_uring_sqe* NextSqe() { return io_uring_get_sqe(&ring_); }

  // RegisterBuffer registers the area a fresh slot's first read fills.
  void RegisterBuffer(unsigned index, Slot& slot) {
    if (!buffers_registered_) return;
    iovec area{slot.scanner->FillArea(), FirstReadSize(slot)};
    const __u64 no_tag = 0;
    if (io_uring_register_buffers_update_tag(&ring_, index, &area, &no_tag, 1) == 1) {
      slot.registered_area = slot.scanner->FillArea();
    }
  }

  static std::size_t FirstReadSize(const Slot& slot) {
    return std::min(kFirstReadSize, slot.scanner->FillCapacity());
  }

  // QueueChain queues open, read, probe and close of one file.
  void QueueChain(unsigned index, Slot& slot) {
    const ScanJob& job = *slot.job;
    const bool in_folder = job.folder != kInvalidHandle;
    const int folder = in_folder ? static_cast<int>(job.folder) : AT_FDCWD;
    const char* name = job.path->c_str() + (in_folder ? job.name_offset : 0);

    // Opened as the plain way opens it, never blocking (no O_CLOEXEC: the
    // ring's own descriptors refuse it, and are never inherited anyway).
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_openat_direct(sqe, folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, index);
    sqe->flags |= IOSQE_IO_LINK;  // a failed open cancels the rest
    sqe->user_data = UserData(index, kOpen);

    // A short read must not cut the chain: the probe and the close follow
    // whatever the read gives.
    sqe = NextSqe();
    const auto size = static_cast<unsigned>(FirstReadSize(slot));
    char* area = slot.scanner->FillArea();
    if (area == slot.registered_area) {
      io_uring_prep_read_fixed(sqe, static_cast<int>(index), area, size,
                               static_cast<std::uint64_t>(-1), static_cast<int>(index));
    } else {
      io_uring_prep_read(sqe, static_cast<int>(index), area, size,
                         static_cast<std::uint64_t>(-1));
    }
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    sqe->user_data = UserData(index, kRead);

    sqe = NextSqe();
    io_uring_prep_read(sqe, static_cast<int>(index), &slot.probe, 1,
                       static_cast<std::uint64_t>(-1));
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    sqe->user_data = UserData(index, kProbe);

    sqe = NextSqe();
    io_uring_prep_close_direct(sqe, index);
    sqe->user_data = UserData(index, kClose);
  }

  // Reap waits for `wait_for` completions (at most `patience`), then takes
  // every completion there is; each file whose chain is complete is
  // finished and added to *done. False when waiting failed.
  bool Reap(unsigned wait_for, std::chrono::milliseconds patience, std::vector<ScanJob*>* done,
            bool finish) {
    io_uring_cqe* cqe = nullptr;
    __kernel_timespec timeout{};
    timeout.tv_sec = patience.count() / 1000;
    timeout.tv_nsec = (patience.count() % 1000) * 1000000;
    int result;
    do {
      result = wait_for > 0
                   ? io_uring_submit_and_wait_timeout(&ring_, &cqe, wait_for, &timeout, nullptr)
                   : io_uring_submit(&ring_);
    } while (result == -EINTR);
    if (result < 0 && result != -ETIME) return false;

    unsigned head;
    unsigned seen = 0;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      ++seen;
      if (cqe->user_data == kFolderClose) {  // what a folder's close says is ignored, as ever
        --folder_closes_;
        continue;
      }
      const unsigned index = static_cast<unsigned>(cqe->user_data >> 2);
      Slot& slot = slots_[index];
      slot.results[cqe->user_data & 3] = cqe->res;
      if (--slot.pending == 0) {
        ScanJob* job = slot.job;
        slot.job = nullptr;
        --busy_slots_;
        if (finish) {
          Finish(slot, job);
        } else if (job->opens_folder && slot.results[kOpen] >= 0) {
          close(slot.results[kOpen]);  // no one is left to take it
        }
        free_.push_back(index);
        done->push_back(job);
      }
    }
    io_uring_cq_advance(&ring_, seen);
    return true;
  }

  // Finish gives a file whose chain is complete its outcome, or a folder
  // its handle.
  void Finish(Slot& slot, ScanJob* job) {
    if (job->opens_folder) {
      const int opened = slot.results[kOpen];
      job->opened = opened >= 0 ? FolderHandle{opened} : kInvalidHandle;
      job->system_error = opened >= 0 ? 0 : -opened;
      return;
    }
    const int opened = slot.results[kOpen];
    const int read = slot.results[kRead];
    if (opened < 0 || read < 0) {
      // Refused by the ring: the plain way decides, from the start.
      ScanOneFile(plain_, *slot.scanner, stop_, job);
      return;
    }
    const int closed = slot.results[kClose];
    job->system_error = closed < 0 ? -closed : 0;
    job->outcome = ScanJob::kNoHit;
    job->unreadable = false;
    ContentScanner& scanner = *slot.scanner;
    if (read == 0) {  // empty
      SettleAtEnd(scanner.Finish(), scanner, stop_, job);
      return;
    }
    const ContentScanner::Verdict verdict = scanner.Consume(static_cast<std::size_t>(read));
    if (verdict != ContentScanner::Verdict::kNeedMore) {
      if (verdict == ContentScanner::Verdict::kFound) job->outcome = ScanJob::kHit;
      job->unreadable = scanner.Unreadable();
      return;
    }
    if (slot.results[kProbe] == 0) {  // the file ended with the first block
      SettleAtEnd(scanner.Finish(), scanner, stop_, job);
      return;
    }
    ReadOn(slot, job, static_cast<std::uint64_t>(read));
  }

  // ReadOn scans the rest of a file larger than the first read, the plain
  // way, from where the ring stopped.
  void ReadOn(Slot& slot, ScanJob* job, std::uint64_t offset) {
    FileHandle file;
    std::uint64_t size;
    if (plain_.OpenReadIn(job->folder, *job->path, job->name_offset, job->kind, &file, &size) !=
        0) {
      return;  // gone since: what was read is all there was
    }
    if (lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
      plain_.Close(file);
      ScanOneFile(plain_, *slot.scanner, stop_, job);
      return;
    }
    ScanOpenFile(plain_, file, size, offset, *slot.scanner, stop_, job);
  }

  FileSystem& plain_;
  StopFlags stop_;
  const bool folders_are_descriptors_;
  io_uring ring_{};
  bool ring_ready_ = false;
  bool buffers_registered_ = false;
  unsigned folder_closes_ = 0;  // queued or in flight
  std::vector<Slot> slots_;
  std::vector<unsigned> free_;
  unsigned busy_slots_ = 0;
  std::vector<ScanJob*> plain_jobs_;
  std::vector<ScanJob*> settled_;  // folder opens left to the folder reading
  std::unique_ptr<ContentScanner> plain_scanner_;
  ContentScannerFactory make_scanner_;
};

}  // namespace

std::unique_ptr<BatchScanner> MakeUringBatchScanner(FileSystem& plain,
                                                    const ContentScannerFactory& make_scanner,
                                                    StopFlags stop, bool folders_are_descriptors) {
  auto scanner = std::make_unique<UringBatchScanner>(plain, stop, folders_are_descriptors);
  if (!scanner->Init(make_scanner)) return nullptr;
  return scanner;
}

}  // namespace kw::platform
