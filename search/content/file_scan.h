// file_scan.h: whether one entry of the walk holds what is looked for.
//
// ScanEntry opens the entry, relative to its folder where the platform can,
// feeds it block by block to a content scanner (content_scanner.h) and
// stops at the scanner's verdict or at the end of the file; the file is
// closed on every way out. It never throws but for the scanner: an open
// that fails is reported as kSkipped and forgotten, a read or close that
// fails after a successful open comes back as an OS error number for the
// caller to raise. Two exceptions: an open refused for want of handles
// (IsOutOfHandles) is kSkipped with that error, to be raised, and a failed
// read of a file the file system passes over (PassesOverFailedReads) is
// kSkipped without one. A scan given a `stop` flag gives up between two
// blocks once the flag is set (kAbandoned): a parallel search sets it when
// it no longer needs the result.
//
// It gives the file's outcome and error as a batch scanner gives them
// (platform::ScanJob's outcome and system_error).
//
//   KeywordScanner scanner(kw::CompileQuery({"main"}));
//   platform::ScanJob r = ScanEntry(fs, entry, scanner);
#pragma once

#include <atomic>
#include <string>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "search/walk/folder_walk.h"

namespace kw {

platform::ScanJob ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                            platform::ByteScanner& scanner, platform::StopFlags stop = {});

}  // namespace kw
