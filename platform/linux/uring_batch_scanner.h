// uring_batch_scanner.h: a BatchScanner that hands the system the opens,
// reads and closes of many files at once, through io_uring.
//
// Each file of the walk that the folder reading saw as a regular file of a
// stored file system goes to the kernel as one chain of linked requests,
// batched with those of the other files in flight: its open (relative to
// its open folder, into the ring's own table of files rather than the
// process's), a look at what was opened, and its first read. The open
// follows no link and crosses no mount, and the look is read-ahead advice,
// which a FIFO refuses: nothing is read of a FIFO, a folder or a link that
// took a listed file's place, and what the ring refuses goes the plain
// way, which decides as it always does. Up to `slots` files are in flight;
// one system call submits every request queued since the last one and
// waits for what has finished, so most files of a source tree cost no
// system call of their own.
//
// A read that comes up short ends the file. The rest of a larger file is
// read the plain way from the same open file, which the kernel hands over
// as a descriptor of the process (Linux 6.8 and later; before, it is read
// again by name) once the plain open's look (AcceptOpenedFile,
// opened_file.h) has seen a regular file. Whatever is not plain goes the
// plain way, through the FileSystem given (OpenReadIn, Read, Close), so
// that every file gets exactly the outcome the plain scan gives it: an
// entry of unknown kind, a scanner that cannot match, a file the ring
// refused.
//
// Subfolders are opened ahead in slots of their own, as descriptors of
// the process, beside the files.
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
                                                    const ByteScannerFactory& make_scanner,
                                                    StopFlags stop,
                                                    bool folders_are_descriptors = false);

}  // namespace kw::platform
