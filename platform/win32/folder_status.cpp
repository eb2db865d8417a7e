/*
 * Tells whether a path leads to a folder: 0 if so, the system's own error if its attributes cannot
 * be read, ERROR_DIRECTORY for anything else.
 */
#include "platform/folder_status.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kw::platform {

int FolderStatus(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

}  // namespace kw::platform
