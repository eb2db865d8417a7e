#include "search/file_scan.h"

#include "platform/batch_scan.h"

namespace kw {

platform::ScanJob ScanFile(platform::FileSystem& file_system, const std::string& path,
                           platform::ContentScanner& scanner) {
  platform::FileHandle handle;
  std::uint64_t size;  // not used: the file is read on to its end
  if (const int error = file_system.OpenReadIn(platform::kInvalidHandle, path, 0,
                                               platform::EntryKind::kUnknown, &handle, &size);
      error != 0) {
    // Passed over in silence, unless no handle was left to open it with:
    // that says nothing about the file, and is reported.
    platform::ScanJob skipped;
    if (platform::IsOutOfHandles(error)) skipped.system_error = error;
    return skipped;
  }
  platform::ScanJob job;
  scanner.Reset();
  platform::ScanOpenFile(file_system, handle, platform::kUnknownFileSize, 0, scanner, {}, &job);
  return job;
}

platform::ScanJob ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                            platform::ContentScanner& scanner, platform::StopFlags stop) {
  platform::ScanJob job;
  job.folder = entry.folder ? entry.folder->Handle() : platform::kInvalidHandle;
  job.path = entry.path;
  job.name_offset = entry.name_offset;
  job.kind = entry.kind;
  platform::ScanOneFileAt(file_system, entry.path, scanner, stop, &job);
  return job;
}

}  // namespace kw
