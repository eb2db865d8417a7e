// replace_file.h: the Windows way to give a file new contents all at once.
//
// ReplaceFileContents writes the bytes to a new file beside the old one,
// flushes it to disk, and only then puts it in the old one's place with
// ReplaceFileW (or MoveFileExW when there is no old file yet), so that a
// later start reads either the old bytes or the new ones, never a
// half-written file. It backs FileSystem::ReplaceFileContents (see
// platform/file_system.h for the contract); errors are GetLastError() codes.
//
// Where it writes is decided the careful way: a reparse point that leads
// elsewhere (a symbolic link, a junction) is followed only when it belongs
// to the user, to the administrators or to the system, one step at a time,
// and the file goes only into a folder of theirs, in place of a file of
// theirs. Anything else is refused with ERROR_ACCESS_DENIED before anything
// is made. RefusesToReplace tells the same without writing.
//
//   kw::platform::ReplaceStep step;
//   if (int error = kw::platform::win32::ReplaceFileContents("zj.ini", "a\r\n", &step)) ...
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw::platform::win32 {

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step);

bool RefusesToReplace(const std::string& path);

namespace internal {

// NameLook is what the save learns of one name without following it.
struct NameLook {
  bool exists = false;
  bool is_folder = false;
  // redirects: a reparse point that stands for another name (a symbolic
  // link, a junction), which leads to `leads_to`, a full path ("" when it
  // cannot be told).
  bool redirects = false;
  std::wstring leads_to;
  // trusted_owner: it belongs to the user, the administrators or the
  // system (or its volume keeps no owners).
  bool trusted_owner = true;
};

// LookAtName fills *look for the full path `path`; returns 0 or the error.
using LookAtName = std::function<DWORD(const std::wstring& path, NameLook* look)>;

// SystemLookAtName asks the system (FILE_FLAG_OPEN_REPARSE_POINT, the
// reparse tag and data, the owner's SID).
DWORD SystemLookAtName(const std::wstring& path, NameLook* look);

// IsTrustedOwner is true for the SID of the user that runs the program, of
// the administrators, of the system and of the installer service.
bool IsTrustedOwner(PSID owner);

// ReplaceFileContentsLooking is ReplaceFileContents with the names looked
// at by `look`: Wine makes no reparse points and keeps no owners, so the
// tests under it stand in for the system here, and only here.
int ReplaceFileContentsLooking(const std::string& path, std::string_view contents,
                               ReplaceStep* failed_step, const LookAtName& look);

}  // namespace internal
}  // namespace kw::platform::win32
