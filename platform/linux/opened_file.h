// opened_file.h: how the Linux file system takes a file it has just opened,
// whoever opened it (its own open, or the batched engine's ring).
//
// Nothing is read from a descriptor before AcceptOpenedFile has looked at
// what it is: only a regular file is kept (a FIFO, a socket or a device
// that took an entry's place since the folder was listed is closed
// unread), a pseudo file whose reading would consume data is closed, and
// the handle carries what Read and PassesOverFailedReads must know.
//
//   const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
//   FileHandle file;
//   std::uint64_t size;
//   if (fd >= 0 && AcceptOpenedFile(fd, name, &file, &size) == 0) {
//     ... NativeFileSystem().Read(file, ...), NativeFileSystem().Close(file)
//   }
#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace kw::platform {

// AcceptOpenedFile makes a handle of the native file system of the open
// descriptor `fd`, whose name (the last part of its path, or the whole
// path) is `name`. It returns 0 and the handle, with *size the file's size
// where the file system's sizes hold (else kUnknownFileSize, and the file
// ends only where a read gives 0 bytes); or an error number (ENXIO for
// what is not a regular file, EACCES for a file never read), having
// closed `fd`.
int AcceptOpenedFile(int fd, const char* name, FileHandle* file, std::uint64_t* size);

// IsPlainStoredFile is true for a handle of AcceptOpenedFile whose bytes
// are stored data read as read(2) reads them, with a size that holds: the
// batched engine reads such a file through its ring; any other file is
// read the plain way.
bool IsPlainStoredFile(FileHandle file);

}  // namespace kw::platform
