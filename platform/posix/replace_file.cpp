// Replacing a file's contents all or nothing, on POSIX.
//
// Overwriting a file in place loses the old contents the moment it is
// truncated, so a full disk or a failing write would leave a half-written
// file. Instead the new bytes go to a temporary file in the same folder
// (same file system, so the rename cannot fall back to a copy); only once
// they are on disk does rename() put the file in place, which is atomic.
//
// What stays as an in-place overwrite would behave:
//   - An existing file that the user may not write is refused before
//     anything is made (EACCES, or EROFS on a read-only mount), although a
//     rename would not need that right. So is a name that is a folder.
//   - A folder that the user may not write refuses (no temporary file).
//   - A symbolic link is followed, so the file it leads to gets the bytes
//     and the link stays a link.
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

// TemporaryFile removes the file it made unless it was put in place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty() && !kept_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Create makes a new, empty file named `prefix` + random + ".tmp".
  int Create(const std::string& prefix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      const std::string path = prefix + std::to_string(random() % 1000000000u) + ".tmp";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        path_ = path;
        file_.Reset(fd);
        return 0;
      }
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  int Fd() const { return file_.Get(); }
  const std::string& Path() const { return path_; }
  int Close() { return file_.Close(); }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  UniqueFd file_;
  bool kept_ = false;
};

// FolderOf is everything up to and including the last "/", "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// FollowLinks returns the path that `path` leads to through symbolic links,
// which need not exist yet (a dangling link names the file to create).
int FollowLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
      return 0;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer);
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
    const std::string link(buffer, static_cast<std::size_t>(length));
    current = !link.empty() && link.front() == '/' ? link : FolderOf(current) + link;
  }
  return ELOOP;
}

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

// SyncFolder makes the rename itself durable. A folder that cannot be
// opened for reading, or a file system that cannot sync folders, leaves it
// to the system.
int SyncFolder(const std::string& folder) {
  const UniqueFd fd(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return 0;
  if (fsync(fd.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step) {
  const auto fail = [failed_step](ReplaceStep step, int error) {
    *failed_step = step;
    return error;
  };

  std::string target;
  if (const int error = FollowLinks(path, &target); error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }

  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return fail(ReplaceStep::kCreate, errno);
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(ReplaceStep::kCreate, EISDIR);
    if (!S_ISREG(existing.st_mode)) return fail(ReplaceStep::kCreate, ENXIO);
    // Replacing needs only the folder's write right; overwriting needs the
    // file's, and a read-only file must stay refused.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      return fail(ReplaceStep::kCreate, errno);
    }
  }

  const std::string folder = FolderOf(target);
  const std::string name = target.substr(folder.size());
  TemporaryFile temporary;
  if (const int error = temporary.Create(folder + "." + name + "."); error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }
  if (exists) {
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

  if (rename(temporary.Path().c_str(), target.c_str()) != 0) {
    return fail(ReplaceStep::kCreate, errno);
  }
  temporary.Keep();
  if (const int error = SyncFolder(folder); error != 0) return fail(ReplaceStep::kWrite, error);
  return 0;
}

}  // namespace kw::platform::posix
