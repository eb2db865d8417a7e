#include "platform/linux/pseudo_file_systems.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The file systems whose files are stored data on this machine, read as
// read(2) reads them and as large as their sizes say: the local disk file
// systems, tmpfs and the stacked ones over them. FUSE, network file systems
// and any other are read the plain way, to a read of 0 bytes.
constexpr std::uint64_t kStoredLocallyTypes[] = {
    EXT4_SUPER_MAGIC,   XFS_SUPER_MAGIC,  BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
    F2FS_SUPER_MAGIC,   OVERLAYFS_SUPER_MAGIC, SQUASHFS_MAGIC, ISOFS_SUPER_MAGIC,
    MSDOS_SUPER_MAGIC,  0x2011BAB0 /* exfat */, 0x7366746E /* ntfs3 */,
    0x2FC12FC1 /* zfs */, 0xCA451A4E /* bcachefs */, 0x15013346 /* udf */,
    0x3153464A /* jfs */, REISERFS_SUPER_MAGIC, NILFS_SUPER_MAGIC, EROFS_SUPER_MAGIC_V1,
    RAMFS_MAGIC,
};

bool IsStoredLocally(std::uint64_t type) {
  for (const std::uint64_t stored : kStoredLocallyTypes) {
    if (type == stored) return true;
  }
  return false;
}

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

constexpr const char* kPseudoFileSystemNames[] = {
    "proc",     "sysfs",       "devtmpfs", "devpts",    "debugfs",    "tracefs",
    "securityfs", "cgroup",    "cgroup2",  "pstore",    "bpf",        "configfs",
    "fusectl",  "mqueue",      "hugetlbfs", "autofs",   "binfmt_misc", "efivarfs",
    "selinuxfs", "smackfs",    "nsfs",     "rpc_pipefs", "usbfs",
};

// Unescape undoes the mount table's octal escapes ("\040" for a space).
std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        text.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos) {
      plain.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
      i += 3;
      continue;
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// MountParent is a folder that holds a mount point, and whether what is
// mounted there is a pseudo file system.
struct MountParent {
  dev_t device;
  ino_t inode;
  bool pseudo;
};

// MountTable is what the mount table tells: the folders that hold a mount
// point, and the devices that hold one the process cannot find by its path.
struct MountTable {
  std::vector<MountParent> parents;
  std::vector<dev_t> unsure;
};

// MountParents reads the folders that hold a mount point; false when the
// mount table cannot be read. A mount point counts as found only where its
// path leads to the mount itself (the device it names): a path through a
// folder the process may not search, or one that another mount covers,
// leads elsewhere or nowhere, and then the device the mount point lies on
// (its parent mount's) is unsure as a whole.
bool MountParents(MountTable* found) {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  struct Mount {
    std::string id, parent;
    dev_t device;
    std::string mount_point;
    bool pseudo;
  };
  std::vector<Mount> mounts;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mount_point;
    if (!(fields >> id >> parent >> numbers >> root >> mount_point)) continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    if (!(fields >> type)) continue;
    bool pseudo = false;
    for (const char* name : kPseudoFileSystemNames) pseudo = pseudo || type == name;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    if (std::sscanf(numbers.c_str(), "%u:%u", &major_number, &minor_number) != 2) continue;
    mounts.push_back({id, parent, makedev(major_number, minor_number), Unescape(mount_point),
                      pseudo});
  }
  for (const Mount& mount : mounts) {
    const std::size_t slash = mount.mount_point.rfind('/');
    if (slash == std::string::npos || mount.mount_point == "/") continue;
    std::string path = mount.mount_point;
    path.resize(slash == 0 ? 1 : slash);
    // The look must not mount an automounter's folder (see Crosses).
    struct stat point;
    struct stat folder;
    const bool reached =
        fstatat(AT_FDCWD, mount.mount_point.c_str(), &point, AT_NO_AUTOMOUNT) == 0 &&
        point.st_dev == mount.device &&
        fstatat(AT_FDCWD, path.c_str(), &folder, AT_NO_AUTOMOUNT) == 0;
    if (reached) {
      found->parents.push_back({folder.st_dev, folder.st_ino, mount.pseudo});
      continue;
    }
    for (const Mount& parent : mounts) {
      if (parent.id == mount.parent) found->unsure.push_back(parent.device);
    }
  }
  return true;
}

}  // namespace

MountPoints MountPointsIn(dev_t device, ino_t inode) {
  // Read again once a second at most: file systems mounted while a window
  // stays open are seen by its next search. Each thread keeps the table it
  // took last and takes the lock only once that is a second old: every
  // thread of a search asks for every folder it lists, and with one lock
  // for each question the threads queued for it (a few milliseconds of a
  // cached search of 15 ms on 15 jobs).
  struct Table {
    std::chrono::steady_clock::time_point read_at;
    bool readable = false;
    MountTable mounts;
  };
  static std::mutex mutex;
  static std::shared_ptr<const Table> latest;
  thread_local std::shared_ptr<const Table> taken;
  const auto now = std::chrono::steady_clock::now();
  if (!taken || now - taken->read_at > std::chrono::seconds(1)) {
    std::lock_guard lock(mutex);
    if (!latest || now - latest->read_at > std::chrono::seconds(1)) {
      auto table = std::make_shared<Table>();
      table->readable = MountParents(&table->mounts);
      table->read_at = now;
      latest = std::move(table);
    }
    taken = latest;
  }
  const Table& table = *taken;
  if (!table.readable) return MountPoints{};
  for (const dev_t unsure : table.mounts.unsure) {
    if (unsure == device) return MountPoints{};
  }
  MountPoints found{false, false};
  for (const MountParent& parent : table.mounts.parents) {
    if (parent.device == device && parent.inode == inode) {
      found.any = true;
      found.pseudo = found.pseudo || parent.pseudo;
    }
  }
  return found;
}

bool IsPseudoFileSystem(int fd, dev_t device) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  const std::uint64_t type = TypeOf(info);
  if (IsPseudoType(type)) return true;
  return type == TMPFS_MAGIC && MountedTypeOf(device) == "devtmpfs";
}

FileSystemKind KindOfFileSystem(int fd, dev_t device) {
  // A search meets few devices: the last few met on this thread are
  // enough. (Plain values: a thread that ends has nothing to tear down.)
  struct Known {
    dev_t device = 0;
    FileSystemKind kind;
    bool valid = false;
  };
  thread_local std::array<Known, 16> known;
  thread_local std::size_t next = 0;
  for (const Known& entry : known) {
    if (entry.valid && entry.device == device) return entry.kind;
  }
  FileSystemKind kind;
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return kind;  // not remembered: ask again next time
  const auto type = static_cast<std::uint64_t>(info.f_type) & 0xFFFFFFFFu;
  kind.ext4 = type == EXT4_SUPER_MAGIC;
  kind.pseudo = IsPseudoFileSystem(fd, device);
  kind.listing_identifies =
      !kind.pseudo && (kind.ext4 || type == XFS_SUPER_MAGIC || type == TMPFS_MAGIC);
  kind.sizes_hold = !kind.pseudo && IsStoredLocally(type);
  known[next] = {device, kind, true};
  next = (next + 1) % known.size();
  return kind;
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
    side_ = known && KindOfFileSystem(folder_fd, device_).pseudo ? Side::kPseudo : Side::kStored;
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
  const bool pseudo = KindOfFileSystem(entry_fd, entry.st_dev).pseudo;
  close(entry_fd);
  return pseudo;
}

}  // namespace kw::platform
