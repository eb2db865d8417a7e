// kwsearch-floor: walks a folder tree and reads every file, searching
// nothing. Its time is the floor for any tool that reads files to search
// them: what kwsearch-cli adds on top of it is the cost of the search itself.
//
//   kwsearch-floor FOLDER
//
// It walks the way kwsearch does (hidden folders are not entered, links to
// folders are not followed here since the benchmark tree has none), opens
// each file relative to its open folder, reads it to the end in 256 KiB
// blocks into one buffer, and prints the number of files and bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

void ReadTree(int parent, const char* name, std::vector<char>& buffer, Totals& totals) {
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return;
  }
  std::vector<std::string> subfolders;
  while (const dirent* entry = readdir(listing)) {
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat info;
      if (fstatat(folder, entry->d_name, &info, 0) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (entry->d_name[0] != '.') subfolders.emplace_back(entry->d_name);
      continue;
    }
    if (type != DT_REG) continue;
    const int file = openat(folder, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) continue;
    ++totals.files;
    for (ssize_t count; (count = read(file, buffer.data(), buffer.size())) > 0;) {
      totals.bytes += static_cast<std::uint64_t>(count);
    }
    close(file);
  }
  for (const std::string& subfolder : subfolders)
    ReadTree(folder, subfolder.c_str(), buffer, totals);
  closedir(listing);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwsearch-floor FOLDER\n");
    return 2;
  }
  std::vector<char> buffer(256 * 1024);
  Totals totals;
  ReadTree(AT_FDCWD, argv[1], buffer, totals);
  std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes));
  return 0;
}
