#include "platform/posix/pseudo_file_systems.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace kw::platform {

namespace {

// Magic numbers that <linux/magic.h> does not carry.
constexpr std::uint64_t kConfigFsMagic = 0x62656570;
constexpr std::uint64_t kFuseControlMagic = 0x65735543;
constexpr std::uint64_t kMessageQueueMagic = 0x19800202;
constexpr std::uint64_t kRpcPipeFsMagic = 0x67596969;

constexpr std::uint64_t kPseudoFileSystemTypes[] = {
    PROC_SUPER_MAGIC,     SYSFS_MAGIC,        DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,
    TRACEFS_MAGIC,        SECURITYFS_MAGIC,   CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    PSTOREFS_MAGIC,       BPF_FS_MAGIC,       kConfigFsMagic,     kFuseControlMagic,
    kMessageQueueMagic,   HUGETLBFS_MAGIC,    AUTOFS_SUPER_MAGIC, BINFMTFS_MAGIC,
    EFIVARFS_MAGIC,       SELINUX_MAGIC,      SMACK_MAGIC,        NSFS_MAGIC,
    kRpcPipeFsMagic,      USBDEVICE_SUPER_MAGIC,
};

bool IsPseudoType(std::uint64_t type) {
  for (const std::uint64_t pseudo : kPseudoFileSystemTypes) {
    if (type == pseudo) return true;
  }
  return false;
}

std::uint64_t TypeOf(const struct statfs& info) {
  return static_cast<std::uint64_t>(info.f_type) & 0xFFFFFFFFu;
}

// IsNeverRead: the files of a pseudo file system of `type` whose reading
// consumes data or never ends (see ReadingRule::kNeverRead).
bool IsNeverRead(std::uint64_t type, const char* name) {
  const auto named = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
  if (type == PROC_SUPER_MAGIC) {
    return named("kmsg") || named("kcore") || named("pagemap") || named("kpagecount") ||
           named("kpageflags") || named("kpagecgroup");
  }
  if (type == TRACEFS_MAGIC || type == DEBUGFS_MAGIC) {
    return named("trace_pipe") || named("trace_pipe_raw");
  }
  return false;
}

// The type that the mount table gives the file system on `device`, or ""
// when the table cannot be read or has no such mount. A line reads
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw
// with the device as major:minor in the third field and the type right
// after the lone "-".
std::string MountedTypeOf(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    if (fields >> type) return type;
  }
  return "";
}

}  // namespace

bool IsPseudoFileSystem(int fd, dev_t device) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  const std::uint64_t type = TypeOf(info);
  if (IsPseudoType(type)) return true;
  return type == TMPFS_MAGIC && MountedTypeOf(device) == "devtmpfs";
}

ReadingRule ReadingRuleFor(int fd, const struct stat& info, const char* name) {
  // The last few devices met on this thread, and their file system types
  // (0: a stored one, or one that could not be told).
  struct Known {
    dev_t device = 0;
    std::uint64_t type = 0;
    bool valid = false;
  };
  thread_local std::array<Known, 8> known;
  thread_local std::size_t next = 0;
  std::uint64_t type = 0;
  bool found = false;
  for (const Known& entry : known) {
    if (entry.valid && entry.device == info.st_dev) {
      type = entry.type;
      found = true;
      break;
    }
  }
  if (!found) {
    struct statfs fs_info;
    type = fstatfs(fd, &fs_info) == 0 && IsPseudoType(TypeOf(fs_info)) ? TypeOf(fs_info) : 0;
    known[next] = {info.st_dev, type, true};
    next = (next + 1) % known.size();
  }
  if (type == 0) return ReadingRule::kStored;
  const char* slash = std::strrchr(name, '/');
  return IsNeverRead(type, slash != nullptr ? slash + 1 : name) ? ReadingRule::kNeverRead
                                                                  : ReadingRule::kPassOverFailures;
}

bool PseudoFileSystemBorder::Crosses(int folder_fd, const char* name) {
  if (side_ == Side::kUnknown) {
    struct stat folder;
    const bool known = fstat(folder_fd, &folder) == 0;
    device_ = known ? folder.st_dev : 0;
    side_ = known && IsPseudoFileSystem(folder_fd, device_) ? Side::kPseudo : Side::kStored;
  }
  if (side_ == Side::kPseudo) return false;

  // Neither look may mount an automounter's folder: that can wait on the
  // network, and the folder is on autofs until it is mounted, so it is
  // pruned as such. (O_DIRECTORY would trigger the mount; O_PATH does not.)
  struct stat entry;
  if (fstatat(folder_fd, name, &entry, AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(entry.st_mode)) {
    return false;
  }
  if (entry.st_dev == device_) return false;  // the same file system: no border here
  const int entry_fd = openat(folder_fd, name, O_PATH | O_CLOEXEC);
  if (entry_fd < 0) return false;
  const bool pseudo = IsPseudoFileSystem(entry_fd, entry.st_dev);
  close(entry_fd);
  return pseudo;
}

}  // namespace kw::platform
