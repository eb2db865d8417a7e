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
//
// Reading their files: a search that does read them (one started inside
// /proc or /sys) meets files that refuse every read (sysfs attributes that
// answer EINVAL or EIO, /proc/<pid>/mem) and files whose reading changes
// the system: /proc/kmsg drains the kernel's message buffer, tracefs'
// trace_pipe drains the trace. ReadingRuleFor tells, for an open regular
// file, which of three rules applies:
//
//   kStored           a file of stored data: a failed read ends the search
//   kPassOverFailures a pseudo file: a failed read passes the file over in
//                     silence, as a failed open does
//   kNeverRead        a pseudo file whose reading consumes what it reads
//                     (procfs' kmsg, tracefs' and debugfs' trace_pipe and
//                     trace_pipe_raw) or never ends in practice (procfs'
//                     kcore, pagemap, kpagecount, kpageflags, kpagecgroup,
//                     which span the address space or the machine's
//                     memory): it is closed unread, as if it could not be
//                     opened
//
// For reading, only statfs' f_type counts: a regular file on tmpfs is
// stored data even where that tmpfs is devtmpfs.
//
//   struct stat info;  fstat(fd, &info);
//   if (ReadingRuleFor(fd, info, "kmsg") == ReadingRule::kNeverRead) ...
#pragma once

#include <sys/stat.h>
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
  // The inode number a folder's listing gives a subfolder is the one the
  // subfolder itself has (ext4, XFS, tmpfs): unlike overlayfs, where the
  // two may differ, or btrfs, whose subvolumes are devices of their own.
  bool listing_identifies = false;
  // A file's size holds and its reads are those of stored data: a read
  // comes up short only at the end, where the size says (the local disk
  // file systems and tmpfs; not FUSE, not a network file system).
  bool sizes_hold = false;
};

// KindOfFileSystem tells it for the open file or folder `fd` on `device`,
// asking the system once per device and thread.
FileSystemKind KindOfFileSystem(int fd, dev_t device);

// MountPointsIn tells, for a folder (by device and inode), whether by the
// process's mount table (read again once a second at most) a file system
// is mounted in it, and whether a pseudo one is. Both are true where the
// table cannot be read, and for every folder of a device on which a mount
// point lies that the process cannot reach by its path (a folder above it
// it may not search, another mount over it): nothing can be proved there.
struct MountPoints {
  bool any = true;
  bool pseudo = true;
};
MountPoints MountPointsIn(dev_t device, ino_t inode);

enum class ReadingRule { kStored, kPassOverFailures, kNeverRead };

// ReadingRuleFor tells how the open regular file `fd`, whose fstat is
// `info` and whose name (the last part of its path) is `name`, is read.
// Each thread remembers the kind of the last few devices it met, so a
// search asks the system once per file system, not once per file.
ReadingRule ReadingRuleFor(int fd, const struct stat& info, const char* name);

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
