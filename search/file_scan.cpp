#include "search/file_scan.h"

namespace kw {

namespace {

// Owns an open file: closes it on every way out, reporting the first error.
class OpenFile {
 public:
  OpenFile(platform::FileSystem& file_system, platform::FileHandle handle)
      : file_system_(file_system), handle_(handle) {}
  ~OpenFile() {
    if (handle_ != platform::kInvalidHandle) file_system_.Close(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  platform::FileHandle handle() const { return handle_; }

  int Close() {
    const int error = file_system_.Close(handle_);
    handle_ = platform::kInvalidHandle;
    return error;
  }

 private:
  platform::FileSystem& file_system_;
  platform::FileHandle handle_;
};

// ScanOpened reads an open file through the scanner and closes it.
// A short read that brings the total to the size the system gave at the
// open is the end of the file: no read is spent to hear it once more.
FileScanResult ScanOpened(platform::FileSystem& file_system, platform::FileHandle handle,
                          std::uint64_t known_size, KeywordScanner& scanner,
                          const std::atomic<bool>* stop) {
  FileScanResult result;
  OpenFile file(file_system, handle);
  result.outcome = FileScanResult::kNoHit;
  scanner.Reset();
  std::uint64_t total = 0;
  while (scanner.CanMatch()) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      result.outcome = FileScanResult::kAbandoned;
      file.Close();
      return result;
    }
    std::size_t count = 0;
    if (const int error = file_system.Read(file.handle(), scanner.FillArea(),
                                           scanner.FillCapacity(), &count);
        error != 0) {
      if (file_system.PassesOverFailedReads(file.handle())) {
        // A pseudo file that refuses reading: passed over like one that
        // cannot be opened.
        file.Close();
        return {};
      }
      result.system_error = error;
      file.Close();  // the read's error is the one that counts
      return result;
    }
    if (count == 0) break;
    total += count;
    const bool at_known_end = count < scanner.FillCapacity() && total == known_size;
    const KeywordScanner::Verdict verdict = scanner.Consume(count);
    if (verdict == KeywordScanner::Verdict::kNeedMore && !at_known_end) continue;
    if (verdict == KeywordScanner::Verdict::kFound) result.outcome = FileScanResult::kHit;
    break;
  }
  result.system_error = file.Close();
  return result;
}

// Unopened is the result of an open that failed with `error`: the entry is
// passed over in silence, unless no handle was left to open it with. That
// says nothing about the entry, so it is reported, never taken for an entry
// that cannot be opened (the file system has already waited for a handle).
FileScanResult Unopened(int error) {
  FileScanResult result;
  if (platform::IsOutOfHandles(error)) result.system_error = error;
  return result;
}

}  // namespace

FileScanResult ScanFile(platform::FileSystem& file_system, const std::string& path,
                        KeywordScanner& scanner) {
  platform::FileHandle handle;
  if (const int error = file_system.OpenRead(path, &handle); error != 0) return Unopened(error);
  return ScanOpened(file_system, handle, platform::kUnknownFileSize, scanner, nullptr);
}

FileScanResult ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                         KeywordScanner& scanner, const std::atomic<bool>* stop) {
  platform::FileHandle handle;
  std::uint64_t size;
  if (const int error = OpenEntry(file_system, entry, &handle, &size); error != 0) {
    return Unopened(error);
  }
  return ScanOpened(file_system, handle, size, scanner, stop);
}

}  // namespace kw
