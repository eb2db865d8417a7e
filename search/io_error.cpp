#include "search/io_error.h"

#include <cstdio>

#include "common/exceptions.h"

namespace kw {

std::string IoErrorMessage(int io_error_code) {
  switch (io_error_code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "Access denied";
    case 6:
      return "Invalid file handle";
    case 15:
      return "Invalid drive specified";
    case 101:
      return "Disk Full";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", io_error_code);
      return text;
    }
  }
}

void RaiseInOutError(int io_error_code) {
  // Code 1 is the run-time error "out of memory", not an I/O message.
  if (io_error_code == 1) throw EOutOfMemory();
  throw EInOutError(IoErrorMessage(io_error_code), io_error_code);
}

}  // namespace kw
