// replace_file.h: the Windows way to give a file new contents all at once.
//
// ReplaceFileContents writes the bytes to a new file beside the old one,
// flushes it to disk, and only then puts it in the old one's place with
// ReplaceFileW (or MoveFileExW when there is no old file yet), so that a
// later start reads either the old bytes or the new ones, never a
// half-written file. It backs FileSystem::ReplaceFileContents (see
// platform/file_system.h for the contract); errors are GetLastError() codes.
//
//   kw::platform::ReplaceStep step;
//   if (int error = kw::platform::win32::ReplaceFileContents("zj.ini", "a\r\n", &step)) ...
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw::platform::win32 {

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step);

}  // namespace kw::platform::win32
