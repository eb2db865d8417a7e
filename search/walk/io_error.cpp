#include "search/walk/io_error.h"

#include <cstdio>
#include <utility>

#include "common/exceptions.h"
#include "platform/file_system.h"

namespace kw {

std::string IoErrorMessage(IoError io_error_code) {
  switch (io_error_code) {
    case IoError::kFileNotFound:
      return "File not found";
    case IoError::kInvalidFilename:
      return "Invalid filename";
    case IoError::kTooManyOpenFiles:
      return "Too many open files";
    case IoError::kAccessDenied:
      return "Access denied";
    case IoError::kInvalidHandle:
      return "Invalid file handle";
    case IoError::kInvalidDrive:
      return "Invalid drive specified";
    case IoError::kDiskFull:
      return "Disk Full";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d",
                    IoErrorNumber(io_error_code));
      return text;
    }
  }
}

void RaiseInOutError(IoError io_error_code, std::string path, std::string reason) {
  if (io_error_code == IoError::kOutOfMemory) throw EOutOfMemory();
  throw EInOutError(IoErrorMessage(io_error_code), io_error_code, std::move(path),
                    std::move(reason));
}

void RaiseFileError(const std::string& path, int system_error) {
  RaiseInOutError(platform::IoErrorCode(system_error), path,
                  platform::SystemErrorText(system_error));
}

}  // namespace kw
