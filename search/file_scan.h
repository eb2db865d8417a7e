// file_scan.h: whether one file holds the keyword.
//
// ScanFile opens the file, feeds it block by block to a KeywordScanner and
// stops at the first hit, at the first 0x1A byte or at the end of the file;
// the file is closed on every way out. It never throws: an open that fails
// is reported as kSkipped and forgotten, a read or close that fails after a
// successful open comes back as an OS error number for the caller to raise.
// Two exceptions: an open refused for want of handles (IsOutOfHandles) is
// kSkipped with that error, to be raised, and a failed read of a file the
// file system passes over (PassesOverFailedReads) is kSkipped without one.
//
// ScanEntry does the same for an entry of the walk, opened relative to its
// folder where the platform can. A scan given a `stop` flag gives up
// between two blocks once the flag is set (kAbandoned): a parallel search
// sets it when it no longer needs the result.
//
// Both give the file's outcome and error as a batch scanner gives them
// (platform::ScanJob's outcome and system_error).
//
//   KeywordScanner scanner("main");
//   platform::ScanJob r = ScanFile(fs, "/src/a.rs", scanner);
#pragma once

#include <atomic>
#include <string>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "search/folder_walk.h"
#include "search/keyword_scanner.h"

namespace kw {

platform::ScanJob ScanFile(platform::FileSystem& file_system, const std::string& path,
                           platform::ContentScanner& scanner);

platform::ScanJob ScanEntry(platform::FileSystem& file_system, const WalkEntry& entry,
                            platform::ContentScanner& scanner, platform::StopFlags stop = {});

}  // namespace kw
