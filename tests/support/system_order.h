// system_order.h (POSIX): what a folder holds, in the order the system
// lists it, learned with readdir and stat alone: the reference against
// which the tests hold the program's own folder readings.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_system.h"
#include "platform/posix/wildcard_match.h"
#include "tests/support/whole_reading.h"

namespace kw::testing {

// InSystemOrder lists the entries of `folder` (with its trailing "/") that
// `mask` matches, with the attribute word a Windows user would see: the
// directory bit for a folder (a link to one included), the hidden bit for a
// name that starts with "." (not "." and ".."). Nothing for an empty mask
// or a folder that cannot be listed.
inline Listed InSystemOrder(const std::string& folder, const std::string& mask) {
  Listed listed;
  if (mask.empty()) return listed;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return listed;
  while (const dirent* found = readdir(dir)) {
    const std::string name = found->d_name;
    if (!platform::WildcardMatch(mask, name)) continue;
    std::uint32_t attributes = 0;
    struct stat info;
    if (stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      attributes |= platform::kAttributeDirectory;
    }
    if (name[0] == '.' && name != "." && name != "..") attributes |= platform::kAttributeHidden;
    listed.emplace_back(name, attributes);
  }
  closedir(dir);
  return listed;
}

}  // namespace kw::testing
