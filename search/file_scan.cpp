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

}  // namespace

FileScanResult ScanFile(platform::FileSystem& file_system, const std::string& path,
                        KeywordScanner& scanner) {
  FileScanResult result;
  platform::FileHandle handle;
  if (file_system.OpenRead(path, &handle) != 0) return result;  // passed over in silence

  OpenFile file(file_system, handle);
  result.outcome = FileScanResult::kNoHit;
  scanner.Reset();
  while (scanner.CanMatch()) {
    std::size_t count = 0;
    if (const int error = file_system.Read(file.handle(), scanner.FillArea(),
                                           scanner.FillCapacity(), &count);
        error != 0) {
      result.system_error = error;
      file.Close();  // the read's error is the one that counts
      return result;
    }
    if (count == 0) break;
    const KeywordScanner::Verdict verdict = scanner.Consume(count);
    if (verdict == KeywordScanner::Verdict::kNeedMore) continue;
    if (verdict == KeywordScanner::Verdict::kFound) result.outcome = FileScanResult::kHit;
    break;
  }
  result.system_error = file.Close();
  return result;
}

}  // namespace kw
