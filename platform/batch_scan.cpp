// The plain way of scanning files: one at a time, through the FileSystem's
// own open, read and close.
#include "platform/batch_scan.h"

#include "platform/owned_handles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace kw::platform {

namespace {

// PlainBatchScanner takes several files and scans them one after another
// inside WaitForSome. Taking several at once matters where threads share
// the walk's bookkeeping: a thread takes its lock once for a handful of
// files instead of twice for each, and spends less time waiting for it.
class PlainBatchScanner final : public BatchScanner {
 public:
  PlainBatchScanner(FileSystem& file_system, std::unique_ptr<ByteScanner> scanner,
                    StopFlags stop)
      : file_system_(file_system), scanner_(std::move(scanner)), stop_(stop) {}

  const char* Engine() const override { return "plain"; }
  std::size_t Capacity() const override { return kFilesAtOnce; }
  std::size_t InFlight() const override { return count_; }
  bool ScansOnlyInWait() const override { return true; }
  void Start(ScanJob* job) override { jobs_[count_++] = job; }

  // WaitForSome scans the files in the order they came, and hands back
  // what it has scanned as soon as a file ends in an error (which ends
  // the search once it is reported) or `patience` has passed: the files
  // behind may be slow.
  void WaitForSome(std::vector<ScanJob*>* done, std::chrono::milliseconds patience) override {
    // The clock is read only while files are left: one job scans one at a time.
    const auto began =
        count_ > 1 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::size_t scanned = 0;
    while (scanned < count_) {
      ScanJob* job = jobs_[scanned++];
      if (stop_.Raised()) {
        // Ended meanwhile: the files not yet begun are not even opened.
        job->outcome = ScanJob::kAbandoned;
        job->system_error = 0;
      } else {
        ScanOneFile(file_system_, *scanner_, stop_, job, &path_room_);
      }
      done->push_back(job);
      if (job->system_error != 0) break;
      if (scanned < count_ && std::chrono::steady_clock::now() - began >= patience) break;
    }
    std::copy(jobs_ + scanned, jobs_ + count_, jobs_);
    count_ -= scanned;
  }

  void CloseFolder(FolderHandle folder) override { file_system_.CloseFolder(folder); }

 private:
  static constexpr std::size_t kFilesAtOnce = kFilesInFlight;

  FileSystem& file_system_;
  std::unique_ptr<ByteScanner> scanner_;
  StopFlags stop_;
  ScanJob* jobs_[kFilesAtOnce] = {};
  std::size_t count_ = 0;
  std::string path_room_;  // see ScanOneFile
};

}  // namespace

void ScanOpenFile(FileSystem& file_system, FileHandle handle, std::uint64_t known_size,
                  std::uint64_t already_read, ByteScanner& scanner,
                  StopFlags stop, ScanJob* job) {
  OwnedFile file(file_system, handle);
  job->outcome = ScanJob::kNoHit;
  job->system_error = 0;
  job->remark = 0;
  job->notes.reset();
  std::uint64_t total = already_read;
  while (scanner.CanMatch()) {
    if (stop.Raised()) {
      if (scanner.ReadsOn()) {
        // Found already: the stop ends only the reading on.
        scanner.CutShort(0);
        SettleFound(scanner, job);
        break;
      }
      job->outcome = ScanJob::kAbandoned;
      file.Reset();
      return;
    }
    std::size_t count = 0;
    if (const int error =
            file_system.Read(file.Get(), scanner.FillArea(), scanner.FillCapacity(), &count);
        error != 0) {
      if (scanner.ReadsOn()) {
        // The error belongs to what the scanner reads on for, not to the
        // verdict: its notes carry it.
        scanner.CutShort(error);
        SettleFound(scanner, job);
        break;
      }
      if (file_system.PassesOverFailedReads(file.Get())) {
        // A pseudo file that refuses reading: passed over like one that
        // cannot be opened.
        job->outcome = ScanJob::kSkipped;
        file.Reset();
        return;
      }
      job->system_error = error;
      file.Reset();  // the read's error is the one that counts
      return;
    }
    if (count == 0) {
      SettleAtEnd(scanner.Finish(), scanner, stop, job);
      break;
    }
    total += count;
    // A short read that brings the total to the size the system gave at
    // the open is the end of the file: no read is spent to hear it again.
    const bool at_known_end = count < scanner.FillCapacity() && total == known_size;
    const ByteScanner::Verdict verdict = scanner.Consume(count);
    if (verdict == ByteScanner::Verdict::kNeedMore) {
      if (!at_known_end) continue;
      SettleAtEnd(scanner.Finish(), scanner, stop, job);
      break;
    }
    if (verdict == ByteScanner::Verdict::kFound) job->outcome = ScanJob::kHit;
    job->remark = scanner.Remark();
    job->notes = scanner.TakeNotes();
    break;
  }
  job->system_error = file.Reset();
}

void SettleFound(ByteScanner& scanner, ScanJob* job) {
  job->outcome = ScanJob::kHit;
  job->remark = scanner.Remark();
  job->notes = scanner.TakeNotes();
}

void SettleAtEnd(ByteScanner::Verdict verdict, ByteScanner& scanner, StopFlags stop,
                 ScanJob* job) {
  // The verdict of Finish: kNoHit may mean that the scanner gave up.
  job->remark = scanner.Remark();
  job->notes = scanner.TakeNotes();
  if (verdict == ByteScanner::Verdict::kFound) {
    job->outcome = ScanJob::kHit;
  } else if (stop.Raised()) {
    job->outcome = ScanJob::kAbandoned;
  } else {
    job->outcome = ScanJob::kNoHit;
  }
}

void ScanOneFile(FileSystem& file_system, ByteScanner& scanner, StopFlags stop,
                 ScanJob* job, std::string* path_room) {
  std::string own_room;
  std::string& path = path_room != nullptr ? *path_room : own_room;
  path.assign(job->path);
  ScanOneFileAt(file_system, path, scanner, stop, job);
}

void ScanOneFileAt(FileSystem& file_system, const std::string& path, ByteScanner& scanner,
                   StopFlags stop, ScanJob* job) {
  job->outcome = ScanJob::kSkipped;
  job->system_error = 0;
  job->remark = 0;
  job->notes.reset();
  FileHandle handle;
  std::uint64_t size;
  if (const int error =
          file_system.OpenReadIn(job->folder, path, job->name_offset, job->kind, &handle, &size);
      error != 0) {
    // Passed over in silence, unless no handle was left to open it with:
    // that says nothing about the entry, and is reported.
    if (IsOutOfHandles(error)) job->system_error = error;
    return;
  }
  scanner.ResetFor(std::string_view(path).substr(std::min(job->name_offset, path.size())));
  ScanOpenFile(file_system, handle, size, 0, scanner, stop, job);
}

ScanEngine ChosenScanEngine() {
  static const ScanEngine chosen = [] {
    const char* text = std::getenv("KWSEARCH_ENGINE");
    const std::string_view name = text != nullptr ? text : "";
    if (name == "plain") return ScanEngine::kPlain;
    if (name == "io_uring" || name == "uring") return ScanEngine::kBatched;
    return ScanEngine::kAuto;
  }();
  return chosen;
}

std::unique_ptr<BatchScanner> MakePlainBatchScanner(FileSystem& file_system,
                                                    std::unique_ptr<ByteScanner> scanner,
                                                    StopFlags stop) {
  return std::make_unique<PlainBatchScanner>(file_system, std::move(scanner), stop);
}

}  // namespace kw::platform
