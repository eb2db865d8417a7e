// replace_file.h: the POSIX way to give a file new contents all at once.
//
// ReplaceFileContents writes the bytes to a new file beside the old one,
// flushes it to disk, renames it over the old one and flushes the folder,
// so that readers and a later start see either the old bytes or the new
// ones, never a half-written file. It backs FileSystem::ReplaceFileContents
// (see platform/file_system.h for the contract and error numbers).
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

}  // namespace kw::platform::posix
