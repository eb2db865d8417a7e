// replace_file.h: the POSIX way to give a file new contents all at once.
//
// ReplaceFileContents writes the bytes to a new file beside the old one,
// flushes it to disk, renames it over the old one and flushes the folder,
// so that readers and a later start see either the old bytes or the new
// ones, never a half-written file. It backs FileSystem::ReplaceFileContents
// (see platform/file_system.h for the contract and error numbers).
//
// Where it writes is decided the careful way, as for a program that root
// may run in a folder others share (/tmp): a symbolic link is followed
// only when it belongs to the user or to root, and the file is written
// only into a folder that belongs to the user or to root and that no other
// user may change (not writable by others, or sticky), in place of a file
// that belongs to the user or to root. Anything else is refused with
// EACCES before anything is made. RefusesToReplace tells the same without
// writing (FileSystem::RefusesToReplace).
//
//   kw::platform::ReplaceStep step;
//   if (int error = kw::platform::posix::ReplaceFileContents("zj.ini", "a\r\n", &step)) ...
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw::platform::posix {

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step);

bool RefusesToReplace(const std::string& path);

}  // namespace kw::platform::posix
