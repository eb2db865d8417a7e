// uring_batch_scanner.h: a BatchScanner that hands the system the opens,
// reads and closes of many files at once, through io_uring.
//
// Each file of the walk that the folder reading saw as a regular file goes
// to the kernel as one linked chain: open it (relative to its open folder)
// into a slot of the ring's own descriptor table, read its first block,
// read one byte more to learn whether the file ends there, and close it.
// Up to `slots` files are in flight; one system call submits every chain
// queued since the last one and waits for what has finished. Most files of
// a source tree are smaller than one block, so most files cost no system
// call of their own.
//
// Whatever is not plain goes the plain way, through the FileSystem given
// (OpenReadIn, Read, Close), so that every file gets exactly the outcome the
// plain scan gives it: an entry of unknown kind, a scanner that cannot
// match, an open or read the ring refused (the plain open then decides
// whether the entry is passed over, and a failing read gives its own
// error), and the rest of a file larger than the first block, which is read
// on from there.
//
// MakeUringBatchScanner returns null where io_uring cannot be had: the
// kernel lacks it or the operations the chains need, or it is refused (a
// container's seccomp profile, kernel.io_uring_disabled, the descriptor
// limit). The caller then scans the plain way.
//
// Folders are closed through the ring too (CloseFolder) where
// `folders_are_descriptors` says that the handles of `plain`'s folder
// readings are the system's descriptors; else through `plain`.
#pragma once

#include <atomic>
#include <memory>

#include "platform/batch_scan.h"

namespace kw::platform {

std::unique_ptr<BatchScanner> MakeUringBatchScanner(FileSystem& plain,
                                                    const ContentScannerFactory& make_scanner,
                                                    StopFlags stop,
                                                    bool folders_are_descriptors = false);

}  // namespace kw::platform
