#include "platform/linux/uring_batch_scanner.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/linux/open_flags.h"
#include "platform/linux/opened_file.h"

namespace kw::platform {

namespace {

// Files in flight per ring: 16 was fastest on cached trees (more costs
// cache footprint, not system calls: every slot has a buffer of its own).
constexpr unsigned kDefaultSlots = static_cast<unsigned>(kFilesInFlight);
// Folders opened ahead at once, in slots of their own: a ring full of
// files still opens the subfolders of the folder just listed.
constexpr unsigned kFolderSlots = 16;
// The first read of each file. Larger files are read on the plain way in
// the scanner's own blocks, from the same open file.
constexpr std::size_t kFirstReadSize = kBlockBytes;
// Descriptors left to the search for every slot of a ring: a slot opening
// a folder ahead, or handing a larger file on, holds one, and the search
// keeps folders open besides (see the search's share of handles). Below
// kFewestSlots the plain engine serves better.
constexpr long kDescriptorsPerSlot = 4;
constexpr long kDescriptorsKeptFree = 16;
constexpr unsigned kFewestSlots = 2;
// The request that turns a file of the ring's own table into a descriptor
// of the process (Linux 6.8; liburing 2.3 does not name it).
constexpr std::uint8_t kOpFixedFdInstall = 54;
// Failures of the ring that say it is busy (EAGAIN, EBUSY) are waited out
// this often in a row before the ring counts as broken.
constexpr int kMostBusyFailures = 100;

// The steps of a file, in the low bits of each request's user data: the
// open, the look that refuses a FIFO and the first read, linked in one
// chain; then, for a file longer than that read, the descriptor that the
// rest is read from.
enum Step : std::uint64_t { kOpen = 0, kLook = 1, kRead = 2, kHandOver = 3, kSteps = 4 };
// The requests of one file's chain.
constexpr unsigned kChainLength = 3;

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

// For tests and measurements: KWSEARCH_RING_HANDOVER=0 has the rest of a
// larger file read after opening it again by name, as on kernels that
// cannot hand a file of the ring's table over.
bool HandOverWanted() {
  const char* text = std::getenv("KWSEARCH_RING_HANDOVER");
  return text == nullptr || std::string_view(text) != "0";
}

// IsBusy is true for a failure of io_uring_enter that passes.
bool IsBusy(int error) { return error == EAGAIN || error == EBUSY || error == EINTR; }

class UringBatchScanner final : public BatchScanner {
 public:
  UringBatchScanner(FileSystem& plain, StopFlags stop, bool folders_are_descriptors)
      : plain_(plain),
        native_(NativeFileSystem()),
        stop_(stop),
        folders_are_descriptors_(folders_are_descriptors && !kUnderThreadChecker) {}

  // Allocates nothing and throws nothing: it may run because memory ran out.
  ~UringBatchScanner() override {
    // The kernel may still write into the slots' buffers: wait for every
    // request before the buffers go.
    while (ring_ready_ && !broken_ && OwedCompletions() > 0) {
      if (!Reap(1, std::chrono::milliseconds(100), nullptr)) break;
    }
    for (Slot& slot : slots_) {
      if (slot.pending == 0 || !entered_) continue;
      // Requests a broken ring still holds may write into the buffer at
      // any time: it is left to the process rather than freed.
      static_cast<void>(slot.scanner.release());
    }
    // The files still in the ring's own table are closed with it.
    if (ring_ready_) io_uring_queue_exit(&ring_);
  }

  // Init sets up the ring; false where io_uring cannot be used.
  bool Init(const ByteScannerFactory& make_scanner) {
    unsigned slots = SlotsWanted();
    // A slot may hold a descriptor of the process's (a folder opened ahead,
    // a larger file handed on), and the ring one more: the ring takes what
    // the search can spare, or nothing.
    const long free = OpenHandleBudget();
    const long spare = (free - kDescriptorsKeptFree) / kDescriptorsPerSlot;
    if (spare < static_cast<long>(std::min(slots, kFewestSlots))) return false;
    slots = static_cast<unsigned>(std::min<long>(slots, spare));

    unsigned entries = 1;
    while (entries < slots * kChainLength + kFolderSlots + kMostHeldFolderCloses + 8) entries <<= 1;
    io_uring_params params{};
    // One thread submits, and the kernel runs the requests' later steps
    // only while that thread waits: fewer interruptions of the scanning.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int result = io_uring_queue_init_params(entries, &ring_, &params);
    if (result == -EINVAL) {  // an older kernel: without the flags
      params = io_uring_params{};
      result = io_uring_queue_init_params(entries, &ring_, &params);
    }
    if (result < 0) return false;
    ring_ready_ = true;
    // Linux 5.17 and later: a chain's steps that succeed complete unseen
    // (and the files' opens into the ring's own table are there, 5.15).
    if ((params.features & IORING_FEAT_CQE_SKIP) == 0) return Fail();

    io_uring_probe* probe = io_uring_get_probe_ring(&ring_);
    const bool has_ops = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                         io_uring_opcode_supported(probe, IORING_OP_OPENAT2) &&
                         io_uring_opcode_supported(probe, IORING_OP_FADVISE) &&
                         io_uring_opcode_supported(probe, IORING_OP_READ) &&
                         io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    hands_over_ = probe != nullptr && io_uring_opcode_supported(probe, kOpFixedFdInstall) &&
                  HandOverWanted();
    if (probe != nullptr) io_uring_free_probe(probe);
    if (!has_ops) return Fail();
    // The files are opened into a table of the ring's own, a place per
    // slot: the process's table, shared by every thread, is not touched.
    if (io_uring_register_files_sparse(&ring_, slots) != 0) {
      const std::vector<int> empty(slots, -1);  // the way before Linux 5.19
      if (io_uring_register_files(&ring_, empty.data(), slots) != 0) return Fail();
    }
    io_uring_register_ring_fd(&ring_);  // saves a lookup per call where it works
    // The first read goes into buffers the kernel keeps mapped: a copy
    // without the user-memory checks of a plain read. Each slot registers
    // its scanner's buffer when the slot is first used; where the kernel or
    // the locked-memory limit refuses, the reads stay plain.
    buffers_registered_ = io_uring_register_buffers_sparse(&ring_, slots) == 0;

    file_slots_ = slots;
    slots_.resize(slots + kFolderSlots);
    free_.reserve(slots);
    for (unsigned i = slots; i-- > 0;) free_.push_back(i);
    folder_free_.reserve(kFolderSlots);
    for (unsigned i = slots + kFolderSlots; i-- > slots;) folder_free_.push_back(i);
    // Room for every slot: a scan that throws settles the others without
    // allocating (see Reap).
    finished_.reserve(slots_.size());
    plain_jobs_.reserve(slots);
    settled_.reserve(slots_.size());
    make_scanner_ = make_scanner;
    plain_scanner_ = make_scanner();
    return true;
  }

  const char* Engine() const override { return "io_uring"; }
  std::size_t Capacity() const override { return file_slots_; }
  std::size_t InFlight() const override {
    return busy_slots_ + plain_jobs_.size() + settled_.size();
  }
  std::size_t FilesInFlight() const override {
    return file_slots_ - free_.size() + plain_jobs_.size();
  }

  bool OpensFolders() const override { return folders_are_descriptors_ && !broken_; }
  bool HasRoomForFolder() const override { return OpensFolders() && !folder_free_.empty(); }

  void Start(ScanJob* job) override {
    // Room for a file's chain is made first: a chain must not be split.
    if (!broken_ && io_uring_sq_space_left(&ring_) < kChainLength) Submit();
    if (job->opens_folder) return StartFolderOpen(job);
    if (broken_ || job->kind != EntryKind::kRegularFile || !plain_scanner_->CanMatch() ||
        free_.empty() || io_uring_sq_space_left(&ring_) < kChainLength) {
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
    slot.scanner->Reset();
    QueueChain(index, slot);
    ++busy_slots_;
  }

  // StartFolderOpen queues the open of a folder, in a slot of its own.
  void StartFolderOpen(ScanJob* job) {
    const bool in_folder = job->folder != kInvalidHandle;
    const char* name = job->path.data() + (in_folder ? job->name_offset : 0);
    job->opened = kInvalidHandle;
    // A folder whose path the system would not take is not read (see the
    // folder reading), however it could be opened.
    if (broken_ || folder_free_.empty() || io_uring_sq_space_left(&ring_) < 1 ||
        job->path.size() >= PATH_MAX) {
      // Not opened ahead: left to the folder reading.
      job->system_error = 0;
      settled_.push_back(job);
      return;
    }
    const unsigned index = folder_free_.back();
    folder_free_.pop_back();
    Slot& slot = slots_[index];
    slot.job = job;
    slot.pending = 1;
    slot.stage = Stage::kOpeningFolder;
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_openat(sqe, in_folder ? static_cast<int>(job->folder) : AT_FDCWD, name,
                         kFolderOpenFlags, 0);
    sqe->user_data = UserData(index, kOpen);
    ++busy_slots_;
  }

  void CloseFolder(FolderHandle folder) override {
    // With files in flight a wait is due anyway: the close goes with it.
    // The handle stays open until then, so a few at most are held back.
    if (broken_ || !folders_are_descriptors_ || busy_slots_ == 0 ||
        folder_closes_ >= kMostHeldFolderCloses ||
        io_uring_sq_space_left(&ring_) <= kChainLength) {
      plain_.CloseFolder(folder);
      return;
    }
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_close(sqe, static_cast<int>(folder));
    sqe->user_data = kFolderClose;
    held_folders_[folder_closes_++] = static_cast<int>(folder);
  }

  void WaitForSome(std::vector<ScanJob*>* done, std::chrono::milliseconds patience) override {
    // Room for every job that can come back, first: nothing below may
    // fail halfway for want of memory.
    done->reserve(done->size() + slots_.size() + plain_jobs_.size() + settled_.size());
    if (!settled_.empty()) {
      done->insert(done->end(), settled_.begin(), settled_.end());
      settled_.clear();
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (!plain_jobs_.empty()) {
      // The plain ones first: most are entries that the folder reading knows
      // cannot be opened (folders in the mask pass), settled without a call.
      // All of them at once, as the plain engine scans its files: one wait
      // per entry had the walk take its lock again for every "." and "..",
      // some 90,000 times on a tree of 100,000 files, and on 15 jobs that
      // lock was held half of the search. As there, a file that ends in an
      // error, or the patience running out, hands back what is scanned.
      const bool timed = plain_jobs_.size() > 1;
      do {
        ScanJob* job = plain_jobs_.back();
        plain_jobs_.pop_back();
        ScanOneFile(plain_, *plain_scanner_, stop_, job, &path_room_);
        done->push_back(job);
        if (job->system_error != 0) return;
      } while (!plain_jobs_.empty() && (!timed || std::chrono::steady_clock::now() < deadline));
      return;
    }
    while (busy_slots_ > 0 || folder_closes_ > 0) {
      // Cached files complete while the kernel works through the requests,
      // all in this one wait: wait for every completion still owed (or for
      // the patience to run out, where a file must come from the disk).
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const std::size_t before = done->size();
      if (!Reap(OwedCompletions(), std::max(left, std::chrono::milliseconds(0)), done)) {
        TakeOverFromBrokenRing(done);
        return;
      }
      // A file that only got opened goes on to its read: wait for that
      // too while the patience lasts, unless something is done already.
      if (done->size() > before || left.count() <= 0) return;
    }
  }

 private:
  enum class Stage : std::uint8_t {
    kOpeningFolder,  // a folder's open
    kReading,        // a file's chain: open, look, first read
    kHandingOver,    // a longer file becoming a descriptor of the process
  };

  struct Slot {
    ScanJob* job = nullptr;
    std::unique_ptr<ByteScanner> scanner;
    Stage stage = Stage::kReading;
    int pending = 0;  // completions still to come
    int results[kSteps] = {};
    // Where the slot's registered buffer starts (see RegisterBuffer), or
    // null.
    const char* registered_area = nullptr;
  };

  // How a file is opened in the ring, as the plain way opens it (never
  // blocking, no terminal taken), and only the entry the listing saw: no
  // link followed and nothing mounted on it since, which could put a file
  // of another file system (a FIFO, a kernel file) in its place. The
  // plain way decides whatever is refused.
  static constexpr open_how kFileOpen = {
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, RESOLVE_NO_XDEV};

  bool Fail() {
    io_uring_queue_exit(&ring_);
    ring_ready_ = false;
    return false;
  }

  unsigned OwedCompletions() const {
    unsigned owed = folder_closes_;
    for (const Slot& slot : slots_) owed += static_cast<unsigned>(slot.pending);
    return owed;
  }

  // Submit hands the queued requests to the kernel; a failure that does
  // not pass breaks the ring (see TakeOverFromBrokenRing).
  void Submit() {
    for (int busy = 0;;) {
      const int result = io_uring_submit(&ring_);
      if (result >= 0) {
        entered_ = true;
        return;
      }
      if (!IsBusy(-result) || ++busy > kMostBusyFailures) {
        broken_ = true;
        return;
      }
    }
  }

  // NextSqe is the next free entry of the submission queue; Start has made
  // room for the whole file.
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

  // QueueChain queues a file's open, the look at what was opened and its
  // first read, linked: each runs only once the one before it succeeded,
  // and only the step that ends the chain completes (a failed step's
  // successors are dropped unseen). Nothing is read before
  // the look: a FIFO that took the listed file's place refuses read-ahead
  // advice (ESPIPE), and a folder or a socket cannot be read or opened.
  void QueueChain(unsigned index, Slot& slot) {
    const ScanJob& job = *slot.job;
    const bool in_folder = job.folder != kInvalidHandle;
    const int folder = in_folder ? static_cast<int>(job.folder) : AT_FDCWD;
    const char* name = job.path.data() + (in_folder ? job.name_offset : 0);
    slot.stage = Stage::kReading;
    slot.pending = 1;
    std::fill(std::begin(slot.results), std::end(slot.results), 0);
    const int place = static_cast<int>(index);  // the slot's place in the ring's table

    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_openat2_direct(sqe, folder, name, const_cast<open_how*>(&kFileOpen), index);
    sqe->flags |= IOSQE_IO_LINK | IOSQE_CQE_SKIP_SUCCESS;
    sqe->user_data = UserData(index, kOpen);

    sqe = NextSqe();
    io_uring_prep_fadvise(sqe, place, 0, 0, POSIX_FADV_NORMAL);
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK | IOSQE_CQE_SKIP_SUCCESS;
    sqe->user_data = UserData(index, kLook);

    sqe = NextSqe();
    const auto size = static_cast<unsigned>(FirstReadSize(slot));
    char* area = slot.scanner->FillArea();
    if (area == slot.registered_area) {
      io_uring_prep_read_fixed(sqe, place, area, size, static_cast<std::uint64_t>(-1), place);
    } else {
      io_uring_prep_read(sqe, place, area, size, static_cast<std::uint64_t>(-1));
    }
    sqe->flags |= IOSQE_FIXED_FILE;
    sqe->user_data = UserData(index, kRead);
  }

  // QueueHandOver asks for the slot's file, a larger one, as a descriptor
  // of the process (close-on-exec), positioned after the first read.
  void QueueHandOver(unsigned index, Slot& slot) {
    slot.stage = Stage::kHandingOver;
    slot.pending = 1;
    io_uring_sqe* sqe = NextSqe();
    io_uring_prep_rw(kOpFixedFdInstall, sqe, static_cast<int>(index), nullptr, 0, 0);
    sqe->flags |= IOSQE_FIXED_FILE;
    sqe->user_data = UserData(index, kHandOver);
  }

  // Reap waits for `wait_for` completions (at most `patience`), then takes
  // every completion there is, and moves each file on whose step is
  // complete: a finished one is added to *done. Without `done` (the
  // teardown), whatever is opened is closed and nothing is scanned. False
  // when the ring broke.
  bool Reap(unsigned wait_for, std::chrono::milliseconds patience, std::vector<ScanJob*>* done) {
    io_uring_cqe* cqe = nullptr;
    __kernel_timespec timeout{};
    timeout.tv_sec = patience.count() / 1000;
    timeout.tv_nsec = (patience.count() % 1000) * 1000000;
    int result = wait_for > 0
                     ? io_uring_submit_and_wait_timeout(&ring_, &cqe, wait_for, &timeout, nullptr)
                     : io_uring_submit(&ring_);
    if (result >= 0 || result == -ETIME) {
      busy_failures_ = 0;
      entered_ = true;
    } else if (!IsBusy(-result) || ++busy_failures_ > kMostBusyFailures) {
      // A call the system refuses (a seccomp filter on io_uring_enter, say)
      // is refused again: the plain way takes over. A busy ring is waited
      // out, but not for ever.
      broken_ = true;
      return false;
    }

    // First every completion is counted, so that the counts hold whatever
    // the scans below throw; then the files whose step is over move on.
    finished_.clear();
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
      if (--slot.pending == 0) finished_.push_back(index);
    }
    io_uring_cq_advance(&ring_, seen);

    for (std::size_t at = 0; at < finished_.size(); ++at) {
      const unsigned index = finished_[at];
      Slot& slot = slots_[index];
      if (done == nullptr) {
        Drop(slot);
        Free(index);
        continue;
      }
      bool moved_on = false;
      try {
        moved_on = MoveOn(index, slot);
      } catch (...) {
        // The scan's exception ends the search; the file it threw for and
        // those still to move on come back abandoned from the next wait,
        // so that a teardown waiting for them ends.
        SettleAbandoned(at);
        throw;
      }
      if (moved_on) {
        ScanJob* job = slot.job;
        slot.job = nullptr;
        Free(index);
        done->push_back(job);
      }
    }
    return true;
  }

  // SettleAbandoned settles the slots of finished_ from `from` on, the
  // first of them the one whose scan threw (its file is the scan's to
  // close): each job is left for the next wait, a file abandoned, a folder
  // with the handle its open got. Allocates nothing (settled_ has room
  // for every slot).
  void SettleAbandoned(std::size_t from) {
    for (std::size_t at = from; at < finished_.size(); ++at) {
      const unsigned index = finished_[at];
      Slot& slot = slots_[index];
      ScanJob* job = slot.job;
      if (slot.stage == Stage::kOpeningFolder) {
        const int opened = slot.results[kOpen];
        job->opened = opened >= 0 ? FolderHandle{opened} : kInvalidHandle;
        job->system_error = opened >= 0 ? 0 : -opened;
      } else {
        if (at != from) Drop(slot);
        job->outcome = ScanJob::kAbandoned;
      }
      slot.job = nullptr;
      Free(index);
      settled_.push_back(job);
    }
  }

  void Free(unsigned index) {
    --busy_slots_;
    (index < file_slots_ ? free_ : folder_free_).push_back(index);
  }

  // Drop closes the descriptor a slot whose step is over got, in the
  // teardown; a file of the ring's table goes with the ring.
  void Drop(Slot& slot) {
    if (slot.job != nullptr) {
      const int got = slot.stage == Stage::kOpeningFolder ? slot.results[kOpen]
                      : slot.stage == Stage::kHandingOver ? slot.results[kHandOver]
                                                          : -1;
      if (got >= 0) close(got);
    }
    slot.job = nullptr;
  }

  // MoveOn takes a slot whose step is complete on to the next one, or gives
  // its file its outcome (or its folder its handle): true when the job is
  // finished.
  bool MoveOn(unsigned index, Slot& slot) {
    ScanJob* job = slot.job;
    if (slot.stage == Stage::kOpeningFolder) {
      const int opened = slot.results[kOpen];
      job->opened = opened >= 0 ? FolderHandle{opened} : kInvalidHandle;
      job->system_error = opened >= 0 ? 0 : -opened;
      return true;
    }
    if (slot.stage == Stage::kHandingOver) return HandedOver(slot);
    return FirstReadDone(index, slot);
  }

  // FirstReadDone gives a file whose chain is over its outcome, or hands a
  // larger one on for the rest.
  bool FirstReadDone(unsigned index, Slot& slot) {
    ScanJob* job = slot.job;
    ByteScanner& scanner = *slot.scanner;
    const int read = slot.results[kRead];
    if (slot.results[kOpen] < 0 || slot.results[kLook] < 0 || read < 0) {
      // Refused by the ring, or what was opened is no regular file, or its
      // read failed: the plain way decides from the start, as it would
      // have (it meets a failing read again, and reports it).
      ScanOneFile(plain_, scanner, stop_, job);
      return true;
    }
    job->outcome = ScanJob::kNoHit;
    job->system_error = 0;
    job->remark = 0;
    ByteScanner::Verdict verdict = ByteScanner::Verdict::kNeedMore;
    if (read > 0) verdict = scanner.Consume(static_cast<std::size_t>(read));
    if (verdict != ByteScanner::Verdict::kNeedMore) {
      if (verdict == ByteScanner::Verdict::kFound) job->outcome = ScanJob::kHit;
      job->remark = scanner.Remark();
      return true;
    }
    if (static_cast<std::size_t>(read) < FirstReadSize(slot)) {
      // A stored file's read comes up short only at its end (the folder
      // reading sends the ring no other files).
      SettleAtEnd(scanner.Finish(), scanner, stop_, job);
      return true;
    }
    if (hands_over_ && io_uring_sq_space_left(&ring_) >= 1) {
      QueueHandOver(index, slot);
      return false;
    }
    // Where the kernel cannot hand the file on, it is read again by name.
    scanner.Reset();
    ScanOneFile(plain_, scanner, stop_, job);
    return true;
  }

  // HandedOver reads the rest of a larger file the plain way, from where
  // the first read stopped, once the plain open's look has seen a regular
  // file; the plain scan closes it.
  bool HandedOver(Slot& slot) {
    ScanJob* job = slot.job;
    ByteScanner& scanner = *slot.scanner;
    const int fd = slot.results[kHandOver];
    if (fd < 0) {  // no descriptor to spare, say: read again by name
      scanner.Reset();
      ScanOneFile(plain_, scanner, stop_, job);
      return true;
    }
    const char* name = job->path.data() + job->name_offset;
    FileHandle file = kInvalidHandle;
    std::uint64_t size = kUnknownFileSize;
    if (AcceptOpenedFile(fd, name, &file, &size) != 0) {
      // No regular file after all: passed over, as the plain way passes it.
      job->outcome = ScanJob::kSkipped;
      job->remark = 0;
      return true;
    }
    ScanOpenFile(native_, file, size, static_cast<std::uint64_t>(slot.results[kRead]), scanner,
                 stop_, job);
    return true;
  }

  // TakeOverFromBrokenRing hands every job in flight to the plain way, at
  // once: what the kernel was given never reached it, or never will be
  // waited for.
  void TakeOverFromBrokenRing(std::vector<ScanJob*>* done) {
    // Closes the kernel never got are made here; one it may have got is
    // left to it (the descriptor may belong to another file by now).
    if (!entered_) {
      for (int i = 0; i < folder_closes_; ++i) close(held_folders_[i]);
    }
    folder_closes_ = 0;
    for (unsigned index = 0; index < slots_.size(); ++index) {
      Slot& slot = slots_[index];
      if (slot.job == nullptr) continue;
      ScanJob* job = slot.job;
      if (job->opens_folder) {
        job->opened = kInvalidHandle;
        job->system_error = 0;  // left to the folder reading
      } else {
        // Its buffer may still be written by the kernel: a fresh one.
        std::unique_ptr<ByteScanner> scanner = make_scanner_();
        ScanOneFile(plain_, *scanner, stop_, job);
        if (slot.pending > 0 && entered_) {
          static_cast<void>(slot.scanner.release());  // see ~UringBatchScanner
        }
        slot.scanner = std::move(scanner);
        slot.registered_area = nullptr;
      }
      slot.pending = 0;
      slot.job = nullptr;
      Free(index);
      done->push_back(job);
    }
  }

  FileSystem& plain_;
  FileSystem& native_;  // reads and closes the files the ring hands over
  StopFlags stop_;
  const bool folders_are_descriptors_;
  io_uring ring_{};
  bool ring_ready_ = false;
  bool broken_ = false;
  bool entered_ = false;  // the kernel has taken requests
  int busy_failures_ = 0;
  bool buffers_registered_ = false;
  bool hands_over_ = false;  // the kernel turns a file of the ring's table into a descriptor
  int folder_closes_ = 0;  // queued or in flight
  // The folders whose closes are queued, while the kernel has taken no
  // request (see TakeOverFromBrokenRing).
  int held_folders_[kMostHeldFolderCloses] = {};
  std::vector<Slot> slots_;
  unsigned file_slots_ = 0;  // the first slots; the folders' follow
  std::vector<unsigned> free_;
  std::vector<unsigned> folder_free_;
  std::vector<unsigned> finished_;  // see Reap
  unsigned busy_slots_ = 0;
  std::vector<ScanJob*> plain_jobs_;
  std::vector<ScanJob*> settled_;  // folder opens left to the folder reading
  std::unique_ptr<ByteScanner> plain_scanner_;
  std::string path_room_;  // see ScanOneFile
  ByteScannerFactory make_scanner_;
};

}  // namespace

std::unique_ptr<BatchScanner> MakeUringBatchScanner(FileSystem& plain,
                                                    const ByteScannerFactory& make_scanner,
                                                    StopFlags stop, bool folders_are_descriptors) {
  auto scanner = std::make_unique<UringBatchScanner>(plain, stop, folders_are_descriptors);
  if (!scanner->Init(make_scanner)) return nullptr;
  return scanner;
}

}  // namespace kw::platform
