// uring_batch_scanner.h: a BatchScanner that hands the system the opens,
// reads and closes of many files at once, through io_uring.
//
// Each file of the walk that the folder reading saw as a regular file goes
// to the kernel in two steps, each batched with those of the other files in
// flight: its open (relative to its open folder, into a descriptor of the
// process), and, once AcceptOpenedFile (opened_file.h) has seen what was
// opened, as the plain open looks at it, its first read, with its close
// linked to it where the size says the file ends within that read. Nothing
// is read before that look: a FIFO or a device that took the place of a
// listed file is closed unread. Up to `slots` files are in flight; one
// system call submits every request queued since the last one and waits
// for what has finished, so most files of a source tree cost no system
// call of their own but the look.
//
// The rest of a file larger than the first read is read the plain way from
// the same open file (never opened again by name), through the native file
// system. Whatever is not plain goes the plain way, through the FileSystem
// given (OpenReadIn, Read, Close), so that every file gets exactly the
// outcome the plain scan gives it: an entry of unknown kind, a scanner that
// cannot match, an open the ring refused (the plain open then decides
// whether the entry is passed over). A file on a file system whose reads
// the ring may not take for read(2)'s (FUSE, network file systems, the
// kernel's pseudo file systems) is read the plain way from the descriptor
// the ring opened, to a read of 0 bytes.
//
// A ring whose calls fail once it is set up (a seccomp filter on
// io_uring_enter, say) hands every file in flight, and every later one, to
// the plain way. The destructor allocates nothing and throws nothing.
//
// MakeUringBatchScanner returns null where io_uring cannot be had: the
// kernel lacks it or the operations the engine needs, or it is refused (a
// container's seccomp profile, kernel.io_uring_disabled), or the process
// cannot spare the descriptors its files in flight would hold. The caller
// then scans the plain way.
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
