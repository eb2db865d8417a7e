// io_error.h: the messages of failed reads and closes.
//
// An I/O error code (see platform::IoErrorCode) selects the message of the
// EInOutError that ends a search:
//
//   2 "File not found"        3 "Invalid filename"   4 "Too many open files"
//   5 "Access denied"         6 "Invalid file handle"
//   15 "Invalid drive specified"                     101 "Disk Full"
//   any other code: "Unknown Run-Time error : %3.3d" (33 gives "... : 033")
#pragma once

#include <string>

namespace kw {

std::string IoErrorMessage(int io_error_code);

// RaiseInOutError throws the EInOutError for an I/O error code; code 1
// stands for the run-time error "out of memory" and throws EOutOfMemory.
[[noreturn]] void RaiseInOutError(int io_error_code);

}  // namespace kw
