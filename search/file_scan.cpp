#include "search/file_scan.h"

#include "platform/batch_scan.h"

namespace kw {

namespace {

FileScanResult ResultOf(const platform::ScanJob& job) {
  FileScanResult result;
  switch (job.outcome) {
    case platform::ScanJob::kSkipped:
      result.outcome = FileScanResult::kSkipped;
      break;
    case platform::ScanJob::kNoHit:
      result.outcome = FileScanResult::kNoHit;
      break;
    case platform::ScanJob::kHit:
      result.outcome = FileScanResult::kHit;
      break;
    case platform::ScanJob::kAbandoned:
      result.outcome = FileScanResult::kAbandoned;
      break;
  }
  result.system_error = job.system_error;
  result.unreadable = job.unreadable;
  return result;
}

}  // namespace

FileScanResult ScanFile(platform::FileSystem& file_system, const std::string& path,
                        platform::ContentScanner& scanner) {
  platform::FileHandle handle;
  std::uint64_t size;  // not used: the file is read on to its end
  if (const int error = file_system.OpenReadIn(platform::kInvalidHandle, path, 0,
                                               platform::EntryKind::kUnknown, &handle, &size);
      error != 0) {
    // Passed over in silence, unless no handle was left to open it with:
    // that says nothing about the file, and is reported.
    FileScanResult result;
    if (platform::IsOutOfHandles(error)) result.system_error = error;
    return result;
  }
  platform::ScanJob job;
  scanner.Reset();
  platform::ScanOpenFile(file_system, handle, platform::kUnknownFileSize, 0, scanner, nullptr,
                         &job);
  return ResultOf(job);
}

FileScanResult ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                         platform::ContentScanner& scanner, const std::atomic<bool>* stop) {
  platform::ScanJob job;
  job.folder = entry.folder ? entry.folder->Handle() : platform::kInvalidHandle;
  job.path = &entry.path;
  job.name_offset = entry.name_offset;
  job.kind = entry.kind;
  platform::ScanOneFile(file_system, scanner, stop, &job);
  return ResultOf(job);
}

}  // namespace kw
