#include "search/content/file_scan.h"

#include "platform/batch_scan.h"

namespace kw {

platform::ScanJob ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                            platform::ByteScanner& scanner, platform::StopFlags stop) {
  platform::ScanJob job;
  job.folder = entry.folder ? entry.folder->Handle() : platform::kInvalidHandle;
  job.path = entry.path;
  job.name_offset = entry.name_offset;
  job.kind = entry.kind;
  platform::ScanOneFileAt(file_system, entry.path, scanner, stop, &job);
  return job;
}

}  // namespace kw
