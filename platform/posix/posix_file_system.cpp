// The POSIX implementation of FileSystem.
//
// Listing: the system has no wildcard listing, so a pattern is split at its
// last "/" into the folder to read and the mask, and WildcardMatch filters
// the folder's entries in the order readdir returns them. The attribute
// word is built the way a Windows user would see it: 0x10 for a folder (a
// link to a folder included) and 0x02 for a hidden name, one that begins
// with "." (but not "." and ".." themselves). No entry is "system".
//
// Writing: see replace_file.h.
//
// Reading: only regular files are opened, and the open never blocks, so a
// FIFO, a socket or a device in the tree is passed over like any entry that
// cannot be opened.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/file_system.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/wildcard_match.h"

namespace kw::platform {
namespace {

struct PosixListing {
  DIR* dir = nullptr;
  std::string mask;
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::uint32_t AttributesOf(DIR* dir, const dirent* entry) {
  std::uint32_t attributes = 0;
  const char* name = entry->d_name;
  if (name[0] == '.' && !IsDotOrDotDot(name)) attributes |= kAttributeHidden;

  bool is_folder = false;
  if (entry->d_type == DT_DIR) {
    is_folder = true;
  } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
    // A link counts as what it leads to; a dangling link is a plain entry.
    struct stat info;
    is_folder = fstatat(dirfd(dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
  }
  if (is_folder) attributes |= kAttributeDirectory;
  return attributes;
}

// Advances to the next entry that matches the listing's mask.
int NextMatching(PosixListing* listing, FindData* entry) {
  for (;;) {
    errno = 0;
    const dirent* found = readdir(listing->dir);
    if (found == nullptr) return errno != 0 ? errno : ENOENT;
    if (!WildcardMatch(listing->mask, found->d_name)) continue;
    entry->name.assign(found->d_name);
    entry->attributes = AttributesOf(listing->dir, found);
    return 0;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }

  int FindFirst(const std::string& pattern, FindHandle* handle, FindData* entry) override {
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    auto listing = std::make_unique<PosixListing>();
    listing->mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (listing->mask.empty()) return ENOENT;

    listing->dir = opendir(folder.c_str());
    if (listing->dir == nullptr) return errno;
    if (const int error = NextMatching(listing.get(), entry); error != 0) {
      closedir(listing->dir);
      return error;
    }
    *handle = reinterpret_cast<FindHandle>(listing.release());
    return 0;
  }

  int FindNext(FindHandle handle, FindData* entry) override {
    return NextMatching(reinterpret_cast<PosixListing*>(handle), entry);
  }

  void FindClose(FindHandle handle) override {
    std::unique_ptr<PosixListing> listing(reinterpret_cast<PosixListing*>(handle));
    closedir(listing->dir);
  }

  int OpenRead(const std::string& path, FileHandle* file) override {
    // Look before opening: opening a device can have effects of its own.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : ENXIO;

    int fd;
    do {
      fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    // The entry may have been replaced between the look and the open.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return ENXIO;
    }
    *file = fd;
    return 0;
  }

  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    ssize_t count;
    do {
      count = read(static_cast<int>(file), buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno;
    *bytes_read = static_cast<std::size_t>(count);
    return 0;
  }

  int Close(FileHandle file) override {
    // On Linux the descriptor is released even when close reports EINTR.
    if (close(static_cast<int>(file)) != 0 && errno != EINTR) return errno;
    return 0;
  }

  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          ReplaceStep* failed_step) override {
    return posix::ReplaceFileContents(path, contents, failed_step);
  }

  bool GetFolderId(const std::string& folder, FolderId* id) override {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    id->device = static_cast<std::uint64_t>(info.st_dev);
    id->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace kw::platform
