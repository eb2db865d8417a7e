#include "platform/folder_status.h"

#include <sys/stat.h>

#include <cerrno>

namespace kw::platform {

int FolderStatus(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}  // namespace kw::platform
