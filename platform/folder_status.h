// folder_status.h: whether a path names a folder, for a program that is
// told where to start and should say so when that is wrong.
//
// FolderStatus follows links and returns 0 when `path` names a folder,
// otherwise the OS's own error number (errno on POSIX, GetLastError() on
// Windows): the system's error for a path that cannot be looked up, and
// for an existing entry that is no folder, the one the system gives for
// using a file as a folder (ENOTDIR on POSIX, ERROR_DIRECTORY on Windows).
// SystemErrorText (file_system.h) describes either. The empty path is
// looked up as it is, so callers decide what it stands for.
//
//   if (int error = kw::platform::FolderStatus("/src"); error != 0) {
//     Say(kw::platform::SystemErrorText(error));
//   }
#pragma once

#include <string>

namespace kw::platform {

int FolderStatus(const std::string& path);

}  // namespace kw::platform
