// Replacing a file's contents all or nothing, on POSIX.
//
// Overwriting a file in place loses the old contents the moment it is
// truncated, so a full disk or a failing write would leave a half-written
// file. Instead the new bytes go to a temporary file in the same folder
// (same file system, so the rename cannot fall back to a copy); only once
// they are on disk does rename() put the file in place, which is atomic.
//
// Where the bytes go is decided on an open descriptor of the folder, and
// every later step (the temporary file, the rename, the clean-up) is made
// relative to it: once the folder has passed its checks, nobody can move
// another folder under the name and have the file land there.
//   - A symbolic link is followed, as an editor follows it, only when it
//     belongs to the user or to root. A link of another user in a folder
//     others share could lead anywhere (a planted "zj.ini" -> /etc/shadow
//     in /tmp, where root starts the program), so it is refused with
//     EACCES: the kernel's own answer for such a link (protected_symlinks).
//   - The folder must belong to the user or to root, and must not be
//     writable by other users unless it is sticky (/tmp): otherwise they
//     could rename, remove or swap what we make there. Group write counts
//     as other users' unless the group is the user's own (a private group).
//   - A file it replaces must belong to the user or to root: in a sticky
//     shared folder another user's file is theirs to keep.
// These checks apply again to the folder and the file that a followed link
// leads to. A name made a link after the checks is no danger: rename()
// replaces the name itself and never writes through a link.
//
// What stays as an in-place overwrite would behave:
//   - An existing file that the user may not write is refused before
//     anything is made (EACCES, or EROFS on a read-only mount), although a
//     rename would not need that right. So is a name that is a folder.
//   - A folder that the user may not write refuses (no temporary file).
//   - An existing file keeps its permission bits (and, where the system
//     lets us, its owner); a new one gets those of any new file (0666 less
//     the umask).
// A name that exists but is not a regular file (a FIFO, a device) is
// refused with ENXIO, as OpenReadIn refuses it, rather than replaced.
#include "platform/posix/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <string>

namespace kw::platform::posix {
namespace {

// The most links followed before giving up with ELOOP, as the kernel does.
constexpr int kMaxLinkHops = 40;
// How many temporary names are tried before giving up.
constexpr int kMaxNameAttempts = 100;

// UniqueFd closes its descriptor on every way out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  // Reset closes what it held and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Close closes now and returns errno of close() or 0. On Linux the
  // descriptor is gone even when close reports EINTR, so that is no failure.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_;
};

// Destination is the place a replacement goes: an open folder that passed
// the checks, and the name in it. `existing` holds what is there now.
struct Destination {
  UniqueFd folder;
  // The folder could only be opened for its path (O_PATH): it cannot be
  // flushed, everything else works.
  bool folder_path_only = false;
  std::string name;
  bool exists = false;
  struct stat existing = {};
};

// Trusted is true for what belongs to the user or to root.
bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

// NoOtherUserCanChange is true for a folder that belongs to the user or to
// root and that only they may write into (or that is sticky).
bool NoOtherUserCanChange(const struct stat& folder) {
  if (!Trusted(folder.st_uid)) return false;
  if ((folder.st_mode & S_ISVTX) != 0) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return false;
  return (folder.st_mode & S_IWGRP) == 0 || folder.st_gid == getegid();
}

// SplitPath cuts `path` after its last "/": the folder part ("" for a bare
// name) and the name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = path.substr(folder->size());
}

// OpenFolder opens `folder` relative to `base` (a descriptor, or AT_FDCWD).
// A folder that may be written and searched but not listed still takes a
// new file, so it is opened for its path alone then.
int OpenFolder(int base, const std::string& folder, Destination* destination) {
  const char* const path = folder.empty() ? "." : folder.c_str();
  int fd = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  destination->folder_path_only = false;
  if (fd < 0 && errno == EACCES) {
    fd = openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    destination->folder_path_only = true;
  }
  if (fd < 0) return errno;
  destination->folder.Reset(fd);
  return 0;
}

// Locate finds where replacing `path` writes, following the links that may
// be followed. Returns 0, EACCES for a place refused by the checks above
// (*refused is then true), or the error that finding it met.
int Locate(const std::string& path, Destination* destination, bool* refused) {
  *refused = false;
  const auto refuse = [refused] {
    *refused = true;
    return EACCES;
  };
  std::string current = path;
  UniqueFd base;  // the folder of the last link followed, for a relative target
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::string folder;
    SplitPath(current, &folder, &destination->name);
    if (destination->name.empty()) return EISDIR;
    const bool absolute = !current.empty() && current.front() == '/';
    const int from = absolute || base.Get() < 0 ? AT_FDCWD : base.Get();
    if (const int error = OpenFolder(from, folder, destination); error != 0) return error;

    struct stat folder_info;
    if (fstat(destination->folder.Get(), &folder_info) != 0) return errno;
    if (!NoOtherUserCanChange(folder_info)) return refuse();

    struct stat& info = destination->existing;
    if (fstatat(destination->folder.Get(), destination->name.c_str(), &info,
                AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      destination->exists = false;
      return 0;
    }
    if (S_ISLNK(info.st_mode)) {
      if (!Trusted(info.st_uid)) return refuse();
      char buffer[PATH_MAX];
      const ssize_t length =
          readlinkat(destination->folder.Get(), destination->name.c_str(), buffer, sizeof buffer);
      if (length < 0) return errno;
      if (static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
      current.assign(buffer, static_cast<std::size_t>(length));
      base.Reset(dup(destination->folder.Get()));
      if (base.Get() < 0) return errno;
      continue;
    }
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return ENXIO;
    if (!Trusted(info.st_uid)) return refuse();
    destination->exists = true;
    return 0;
  }
  return ELOOP;
}

// TemporaryFile removes the file it made in its folder unless it was put
// in place. The folder's descriptor must outlive it.
class TemporaryFile {
 public:
  explicit TemporaryFile(int folder) : folder_(folder) {}
  ~TemporaryFile() {
    file_.Reset();
    if (!name_.empty() && !kept_) unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Create makes a new, empty file named `prefix` + random + ".tmp". The
  // name is new (O_EXCL), so nothing another user put there is written.
  int Create(const std::string& prefix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      const std::string name = prefix + std::to_string(random() % 1000000000u) + ".tmp";
      const int fd = openat(folder_, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        name_ = name;
        file_.Reset(fd);
        return 0;
      }
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  int Fd() const { return file_.Get(); }
  const std::string& Name() const { return name_; }
  int Close() { return file_.Close(); }
  void Keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
  UniqueFd file_;
  bool kept_ = false;
};

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

bool RefusesToReplace(const std::string& path) {
  Destination destination;
  bool refused = false;
  Locate(path, &destination, &refused);
  return refused;
}

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step) {
  const auto fail = [failed_step](ReplaceStep step, int error) {
    *failed_step = step;
    return error;
  };

  Destination destination;
  bool refused = false;
  if (const int error = Locate(path, &destination, &refused); error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }
  const int folder = destination.folder.Get();
  const char* const name = destination.name.c_str();
  // Replacing needs only the folder's write right; overwriting needs the
  // file's, and a read-only file must stay refused.
  if (destination.exists && faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
    return fail(ReplaceStep::kCreate, errno);
  }

  TemporaryFile temporary(folder);
  if (const int error = temporary.Create("." + destination.name + "."); error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }
  if (destination.exists) {
    const struct stat& existing = destination.existing;
    // Best effort: only the owner or root may change these, and a file
    // that keeps the defaults is still a correct save.
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      [[maybe_unused]] const int ignored = fchown(temporary.Fd(), existing.st_uid, existing.st_gid);
    }
    [[maybe_unused]] const int ignored = fchmod(temporary.Fd(), existing.st_mode & 07777);
  }

  if (const int error = WriteAll(temporary.Fd(), contents); error != 0) {
    return fail(ReplaceStep::kWrite, error);
  }
  if (fsync(temporary.Fd()) != 0) return fail(ReplaceStep::kWrite, errno);
  if (const int error = temporary.Close(); error != 0) return fail(ReplaceStep::kWrite, error);

  if (renameat(folder, temporary.Name().c_str(), folder, name) != 0) {
    return fail(ReplaceStep::kCreate, errno);
  }
  temporary.Keep();
  // The rename itself is made durable; a folder opened for its path alone,
  // or a file system that cannot sync folders, leaves it to the system.
  if (!destination.folder_path_only && fsync(folder) != 0 && errno != EINVAL) {
    return fail(ReplaceStep::kWrite, errno);
  }
  return 0;
}

}  // namespace kw::platform::posix
