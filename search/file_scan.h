// file_scan.h: whether one file holds the keyword.
//
// ScanFile opens the file, feeds it block by block to a KeywordScanner and
// stops at the first hit, at the first 0x1A byte or at the end of the file;
// the file is closed on every way out. It never throws: an open that fails
// is reported as kSkipped and forgotten, a read or close that fails after a
// successful open comes back as an OS error number for the caller to raise.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "search/keyword_scanner.h"

namespace kw {

struct FileScanResult {
  enum Outcome { kSkipped, kNoHit, kHit };
  Outcome outcome = kSkipped;
  // system_error is the OS error number of a failed read or close, else 0.
  // A failed close can follow a hit: the hit still counts.
  int system_error = 0;
};

FileScanResult ScanFile(platform::FileSystem& file_system, const std::string& path,
                        KeywordScanner& scanner);

}  // namespace kw
