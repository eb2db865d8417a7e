// open_by_path.h: a file opened by its full path alone, as a caller
// without a folder reading opens it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace kw::testing {

inline int OpenByPath(platform::FileSystem& fs, const std::string& path,
                      platform::FileHandle* file) {
  std::uint64_t size;
  return fs.OpenReadIn(platform::kInvalidHandle, path, 0, platform::EntryKind::kUnknown, file,
                       &size);
}

}  // namespace kw::testing
