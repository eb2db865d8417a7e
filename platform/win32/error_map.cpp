// The Windows error mapper: GetLastError() codes become the program's I/O
// error codes here and nowhere else, and FormatMessageW supplies the
// system's own text for a code.
//
//   system error code                         I/O code
//   19 (write-protected) .. 31 (general failure)   the code + 131: 150 .. 162
//   32 (sharing violation)                    5
//   112 (disk full)                           101
//   145 (folder not empty)                    5
//   183 (name already exists)                 5
//   206 (file name or extension too long)     3
//   every other code                          the code itself
//
// The message for each I/O code is chosen in search/walk/io_error.h; a lock
// violation (33), for instance, stays 33 and reads "... : 033".
#include <windows.h>

#include <memory>

#include "common/io_error_code.h"
#include "platform/file_system.h"
#include "platform/win32/wide_text.h"

namespace kw::platform {

IoError IoErrorCode(int system_error) {
  // Windows' disk errors 19 to 31 are the run-time errors 150 to 162.
  constexpr int kFirstDiskError = 19;
  constexpr int kLastDiskError = 31;
  constexpr int kDiskErrorOffset = 131;
  if (system_error >= kFirstDiskError && system_error <= kLastDiskError) {
    return static_cast<IoError>(system_error + kDiskErrorOffset);
  }
  switch (system_error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_ALREADY_EXISTS:
      return IoError::kAccessDenied;
    case ERROR_DISK_FULL:
      return IoError::kDiskFull;
    case ERROR_FILENAME_EXCED_RANGE:
      return IoError::kInvalidFilename;
    default:
      return static_cast<IoError>(system_error);
  }
}

std::string SystemErrorText(int system_error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(system_error), LANG_USER_DEFAULT,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(text, &LocalFree);
  if (length == 0 || text == nullptr) return std::string();

  std::wstring_view message(text, length);
  // The system's texts end in one CR LF; only that one goes.
  if (message.size() >= 2 && message.substr(message.size() - 2) == L"\r\n") {
    message.remove_suffix(2);
  }
  return win32::Utf8FromWide(message);
}

}  // namespace kw::platform
