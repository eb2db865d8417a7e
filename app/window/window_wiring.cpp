#include "app/window/window_wiring.h"

namespace kw {

SearchSessionOptions WindowSessionOptions(std::chrono::milliseconds keep_alive_interval,
                                          int jobs) {
  SearchSessionOptions options;
  options.jobs = jobs;
  options.keep_alive_interval = keep_alive_interval;
  // The log takes the results at every other look, as with the default
  // interval; a window that looks at every step shows them at every step.
  options.log_interval = 2 * keep_alive_interval;
  return options;
}

bool FolderExists(platform::FileSystem& file_system, const std::string& folder) {
  std::string base = folder;
  if (base.empty() || !file_system.IsPathDelimiter(base.back())) {
    base += file_system.PathDelimiter();
  }
  platform::FolderId id;
  if (file_system.GetFolderId(base, &id)) return true;
  // An empty mask: only the listing of "*" is read, and one entry is enough.
  platform::FolderReading reading;
  file_system.ReadFolder(base, "", &reading);
  file_system.CloseFolder(reading.folder);
  return reading.Size() > 0;
}

std::string DroppedFolder(platform::FileSystem& file_system, const std::string& path) {
  if (path.empty()) return std::string();
  if (FolderExists(file_system, path)) return path;
  std::size_t cut = path.size();
  while (cut > 0 && !file_system.IsPathDelimiter(path[cut - 1])) --cut;
  if (cut == 0) return std::string();
  // The delimiter after a root stays: "/" and "C:\" are folders, "" and
  // "C:" are not the same ones.
  const bool root = cut == 1 || (cut == 3 && path[1] == ':');
  std::string folder = path.substr(0, root ? cut : cut - 1);
  return FolderExists(file_system, folder) ? folder : std::string();
}

}  // namespace kw
