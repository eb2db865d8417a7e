// pseudo_file_systems.h: file systems whose files are not stored data, and
// the border that the walk does not cross into them.
//
// procfs, sysfs, devtmpfs, devpts, debugfs, tracefs, securityfs, cgroup and
// the like show the kernel's live state. Their files are made up when read:
// some reads block (sysfs' wakeup_count), some never end in practice
// (procfs' kcore and pagemap span the address space), and none holds a
// user's text. So a walk that starts on stored files, such as a search of
// "/", does not enter them, as locate's indexer prunes them; a walk that
// starts inside one ("/proc/self") walks it like any other tree, since the
// border lies only where a folder leads from stored files into one.
//
// The kind is told by statfs' f_type. devtmpfs reports tmpfs' f_type, and
// tmpfs holds real files, so for that one the mount table of the process
// (/proc/self/mountinfo) names the type; without a mount table /dev is
// taken for a tmpfs. Any failure to tell counts as stored files: the walk
// then enters the folder, as it would without this rule.
//
//   PseudoFileSystemBorder border;              // one per open folder
//   if (border.Crosses(dirfd(dir), "proc")) {   // "/" on ext4, "/proc" procfs
//     attributes |= kAttributeSystem;           // the walk does not enter it
//   }
#pragma once

#include <sys/types.h>

namespace kw::platform {

// IsPseudoFileSystem tells whether the open file or folder `fd`, on the
// device `device`, lies on a pseudo file system.
bool IsPseudoFileSystem(int fd, dev_t device);

// FileSystemKind is what a folder reading needs to know of the file system
// a folder lies on.
struct FileSystemKind {
  bool pseudo = false;  // see IsPseudoFileSystem
  bool ext4 = false;
};

// KindOfFileSystem tells it for the open file or folder `fd` on `device`,
// asking the system once per device and thread.
FileSystemKind KindOfFileSystem(int fd, dev_t device);

// MayHoldPseudoMountPoint is false for a folder (by device and inode) in
// which, by the process's mount table as it stood when first asked, no
// pseudo file system is mounted; true where one is, or where the table
// cannot be read.
bool MayHoldPseudoMountPoint(dev_t device, ino_t inode);

// PseudoFileSystemBorder answers, for one open folder, which of its entries
// lead from stored files into a pseudo file system. It looks at the folder
// itself once, on the first question.
class PseudoFileSystemBorder {
 public:
  PseudoFileSystemBorder() = default;
  // This form is for a folder whose device and kind are known already.
  PseudoFileSystemBorder(dev_t device, bool pseudo)
      : side_(pseudo ? Side::kPseudo : Side::kStored), device_(device) {}

  // Crosses is true when the entry `name` of the open folder `folder_fd`
  // (a link followed) is a folder on a pseudo file system while the folder
  // itself is not on one.
  bool Crosses(int folder_fd, const char* name);

 private:
  enum class Side { kUnknown, kPseudo, kStored };
  Side side_ = Side::kUnknown;
  dev_t device_ = 0;
};

}  // namespace kw::platform
