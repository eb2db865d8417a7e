// io_error_code.h: the program's I/O error codes.
//
// IoError is the code an EInOutError carries and that selects its message
// (search/walk/io_error.h). The values are the run-time error numbers of the
// program's Windows build, so that one message table serves every OS: each
// OS's error mapper (platform::IoErrorCode) turns its own error numbers into
// these. A Windows error without a name here passes through with its own
// number (ERROR_HANDLE_EOF is 38, for instance), so an IoError may hold a
// value that no enumerator names.
//
//   kw::IoError code = kw::platform::IoErrorCode(EIO);   // kGeneralFailure
//   if (code == kw::IoError::kTooManyOpenFiles) ...
#pragma once

namespace kw {

enum class IoError : int {
  kOutOfMemory = 1,          // the run-time error "out of memory", not an I/O message
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,      // the system's own "not enough memory"
  kInvalidDrive = 15,
  kLockViolation = 33,
  kDiskFull = 101,
  kGeneralFailure = 162,     // Windows' general failure (31 + 131); every other errno
};

// IoErrorNumber is the code as the message shows it ("... : 162").
constexpr int IoErrorNumber(IoError code) { return static_cast<int>(code); }

}  // namespace kw
