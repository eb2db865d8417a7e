// io_error.h: the messages of failed reads and closes.
//
// An I/O error code (see platform::IoErrorCode) selects the message of the
// EInOutError that ends a search:
//
//   2 "File not found"        3 "Invalid filename"   4 "Too many open files"
//   5 "Access denied"         6 "Invalid file handle"
//   15 "Invalid drive specified"                     101 "Disk Full"
//   any other code: "Unknown Run-Time error : %3.3d" (33 gives "... : 033")
//
// RaiseFileError is how the search ends at a file: it throws the
// EInOutError for the OS error number `system_error`, naming `path`.
//
//   RaiseFileError("/data/a.txt", EIO);   // "Unknown Run-Time error : 162"
#pragma once

#include <string>

#include "common/io_error_code.h"

namespace kw {

std::string IoErrorMessage(IoError io_error_code);

// RaiseInOutError throws the EInOutError for an I/O error code, naming
// `path` and the system's `reason` when given; kOutOfMemory stands for
// the run-time error "out of memory" and throws EOutOfMemory.
[[noreturn]] void RaiseInOutError(IoError io_error_code, std::string path = {},
                                  std::string reason = {});

// RaiseFileError throws the EInOutError of the OS error number
// `system_error` (never 0) met at `path`.
[[noreturn]] void RaiseFileError(const std::string& path, int system_error);

}  // namespace kw
