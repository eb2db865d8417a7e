// The POSIX error mapper: errno values become the program's I/O error codes
// here and nowhere else.
//
// The I/O error codes are those of the program's Windows build, so that one
// message table (search/walk/io_error.h) serves both. The table:
//
//   errno                                I/O code  message
//   ENOENT                               2         File not found
//   ENOTDIR, ENAMETOOLONG, ELOOP         3         Invalid filename
//   EMFILE, ENFILE                       4         Too many open files
//   EACCES, EPERM, EISDIR, ETXTBSY,      5         Access denied
//   EROFS, EEXIST, ENOTEMPTY, EBUSY
//   EBADF                                6         Invalid file handle
//   ENOMEM                               8         (the system's "not enough memory")
//   ENODEV, ENXIO                        15        Invalid drive specified
//   EAGAIN, EDEADLK, ENOLCK              33        (a lock on the file, as Windows' lock violation)
//   ENOSPC, EDQUOT                       101       Disk Full
//   EIO and every other errno            162       (Windows' "general failure", 31 + 131)
//
// A plain I/O failure is therefore never reported as "Access denied".
#include <cerrno>
#include <cstring>

#include "common/io_error_code.h"
#include "platform/file_system.h"

namespace kw::platform {

IoError IoErrorCode(int system_error) {
  switch (system_error) {
    case ENOENT:
      return IoError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return IoError::kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return IoError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return IoError::kAccessDenied;
    case EBADF:
      return IoError::kInvalidHandle;
    case ENOMEM:
      return IoError::kNotEnoughMemory;
    case ENODEV:
    case ENXIO:
      return IoError::kInvalidDrive;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return IoError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
      return IoError::kDiskFull;
    default:
      return IoError::kGeneralFailure;
  }
}

std::string SystemErrorText(int system_error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(system_error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace kw::platform
