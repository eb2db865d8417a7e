// The Linux implementation of FileSystem (on the POSIX parts in posix/).
//
// Listing: the system has no wildcard listing, so WildcardMatch filters the
// folder's entries for the mask pass, in the order the system lists them
// (each entry once, whichever patterns of a list it matches). A mask
// with a "/" in it (and no ";") names another folder: the mask pass lists the
// folder that base + the mask up to its last "/" names, matching the rest
// (nothing where the rest is empty); the subfolder pass lists base. The
// attribute word is built the way a Windows user would see it: 0x10 for a
// folder (a link to a folder included) and 0x02 for a hidden name, one that
// begins with "." (but not "." and ".." themselves). The one "system" entry is a
// folder that leads from stored files into /proc, /sys or the like, so
// that the walk does not enter it (see pseudo_file_systems.h).
//
// Writing: see replace_file.h.
//
// Reading: only regular files are opened, and the open never blocks, so a
// FIFO, a socket or a device in the tree is passed over like any entry that
// cannot be opened. An open refused for want of descriptors is tried again
// for a while (other threads close files meanwhile) and then reported as
// that error, never taken for an entry that cannot be opened. A file on a
// pseudo file system is read by the rule of pseudo_file_systems.h. The
// holes of a sparse file are passed over, not read (see SkipHole).
//
// Reading a folder: ReadFolder reads it once for both passes (getdents64)
// and keeps it open, so that OpenReadIn opens its files relative to it (no
// path lookup from the root for every file). The entry type that the
// listing gives saves the look before the open; a stat is made only where
// the system gives no type, or the entry is a link. A folder of more
// entries than a reading holds is read in parts (see FolderReading) on the
// same descriptor, rewound for each pass.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "platform/linux/open_flags.h"
#include "platform/linux/opened_file.h"
#include "platform/linux/pseudo_file_systems.h"
#include "platform/mask_patterns.h"
#if defined(KW_HAVE_IO_URING)
#include "platform/linux/uring_batch_scanner.h"
#endif
#include "platform/posix/descriptor_limit.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/wildcard_match.h"

namespace kw::platform {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The position ext4 gives after the last entry of a folder it lists by
// hash (EXT4_HTREE_EOF_64BIT).
constexpr off64_t kExt4HashedFolderEnd = 0x7fffffffffffffffLL;

// The room a folder's records are read into, each getdents64 call.
constexpr std::size_t kRecordsBytes = 64 * 1024;

EntryKind KindOfMode(mode_t mode) {
  return S_ISREG(mode)   ? EntryKind::kRegularFile
         : S_ISDIR(mode) ? EntryKind::kFolder
                         : EntryKind::kOther;
}

// AttributesOf builds the entry's attribute word and says what kind of
// entry it is, following a link to what it leads to.
// `plain_folders_cross` says whether a folder entry that is no link may be
// a mount point leading into a pseudo file system (see MountPointsIn);
// links are always looked at. Where the entry had to be looked at and is a
// folder, `looked_at` (if given) receives its identity.
std::uint32_t AttributesOf(int folder, const char* name, unsigned char type, EntryKind* kind,
                           PseudoFileSystemBorder& border, bool plain_folders_cross = true,
                           FolderId* looked_at = nullptr) {
  std::uint32_t attributes = 0;
  if (name[0] == '.' && !IsDotOrDotDot(name)) attributes |= kAttributeHidden;

  switch (type) {
    case DT_REG:
      *kind = EntryKind::kRegularFile;
      break;
    case DT_DIR:
      *kind = EntryKind::kFolder;
      break;
    case DT_LNK:
    case DT_UNKNOWN: {
      // A link counts as what it leads to; a dangling link is a plain entry.
      struct stat info;
      *kind = fstatat(folder, name, &info, 0) == 0 ? KindOfMode(info.st_mode) : EntryKind::kUnknown;
      if (*kind == EntryKind::kFolder && looked_at != nullptr) {
        *looked_at = {static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
      }
      break;
    }
    default:
      *kind = EntryKind::kOther;
      break;
  }
  if (*kind == EntryKind::kFolder) attributes |= kAttributeDirectory;
  if (*kind == EntryKind::kFolder && !IsDotOrDotDot(name) &&
      (plain_folders_cross || type != DT_DIR) && border.Crosses(folder, name)) {
    attributes |= kAttributeSystem;
  }
  return attributes;
}

// FolderLook is what a reading learned of one open folder, so that each of
// its entries gets its attribute word, its kind and its identity the same
// way in every part.
struct FolderLook {
  int fd = -1;
  bool identified = false;
  FolderId id;
  FileSystemKind kind;
  PseudoFileSystemBorder border;
  // Whether a folder entry that is no link may lead into a pseudo file
  // system (see AttributesOf).
  bool plain_folders_cross = true;
  // Whether a subfolder's entry tells who it is (its inode on this device).
  bool entries_identify = false;
};

// LookAt learns what a reading needs of the open folder `fd`, whose
// identity the parent's listing may have told already.
FolderLook LookAt(int fd, const FolderId* listed_id) {
  FolderLook look;
  look.fd = fd;
  look.identified = listed_id != nullptr;
  if (look.identified) {
    look.id = *listed_id;
  } else {
    struct stat info;
    look.identified = fstat(fd, &info) == 0;
    if (look.identified) {
      look.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
  }
  if (!look.identified) return look;
  const auto device = static_cast<dev_t>(look.id.device);
  look.kind = KindOfFileSystem(fd, device);
  const MountPoints mounts = MountPointsIn(device, static_cast<ino_t>(look.id.inode));
  look.border = PseudoFileSystemBorder(device, look.kind.pseudo);
  // Most folders hold no mount point of a pseudo file system: their
  // subfolders need no look of their own.
  look.plain_folders_cross = mounts.pseudo;
  // Where nothing is mounted in the folder, a subfolder is on its device,
  // with the inode its entry gives: its reading needs no look either.
  look.entries_identify = look.kind.listing_identifies && !mounts.any;
  return look;
}

// AddRecord adds one record of the folder's listing to `reading` with
// `passes`; false when the reading is full.
bool AddRecord(FolderLook& look, const dirent64* found, std::uint8_t passes,
               FolderReading* reading) {
  EntryKind entry_kind;
  FolderId looked_at;
  const std::uint32_t attributes = AttributesOf(look.fd, found->d_name, found->d_type, &entry_kind,
                                                look.border, look.plain_folders_cross, &looked_at);
  // Only plain files of a stored file system whose sizes hold are opened at
  // once: the files of a pseudo file system, of FUSE or a network file
  // system, what links lead to, and the files of a folder where one is
  // mounted (a kernel file can be mounted over a plain one) are opened the
  // careful way, which looks at what they are before they are read (see
  // ReadingRuleFor).
  if (entry_kind == EntryKind::kRegularFile &&
      (found->d_type != DT_REG || !look.identified || !look.kind.sizes_hold ||
       look.plain_folders_cross)) {
    entry_kind = EntryKind::kUnknown;
  }
  const FolderId* entry_id = nullptr;
  FolderId listed;
  if (entry_kind == EntryKind::kFolder) {
    if (looked_at.inode != 0) {
      entry_id = &looked_at;
    } else if (found->d_type == DT_DIR && look.entries_identify) {
      listed = {look.id.device, static_cast<std::uint64_t>(found->d_ino)};
      entry_id = &listed;
    }
  }
  return reading->Add(found->d_name, attributes, passes, entry_kind, entry_id);
}

// IsLastOfHashedExt4Folder is true for the record that ends a folder that
// ext4 lists by hash (it gives that record this position): the call that
// would only say "no more" is saved.
bool IsLastOfHashedExt4Folder(const FolderLook& look, const dirent64* found, bool last_in_buffer) {
  return last_in_buffer && look.kind.ext4 && found->d_off == kExt4HashedFolderEnd;
}

// PartsRest reads a folder in parts: the mask pass from the start of its
// listing to its end, then the subfolder pass from the start again. The
// mask pass reads another folder where the mask named one (`mask_folder`).
class PartsRest final : public FolderReading::Rest {
 public:
  PartsRest(FolderLook folder, std::optional<FolderLook> mask_folder, std::string mask)
      : folder_(std::move(folder)),
        mask_folder_(std::move(mask_folder)),
        mask_(std::move(mask)),
        patterns_(MaskPatterns(mask_)) {
    // A mask of no pattern (the empty one) matches nothing.
    stage_ = patterns_.empty() ? Stage::kSubfolders : Stage::kMask;
    Rewind();
  }
  ~PartsRest() override {
    if (folder_.fd >= 0) close(folder_.fd);
    if (mask_folder_ && mask_folder_->fd >= 0) close(mask_folder_->fd);
  }
  PartsRest(const PartsRest&) = delete;
  PartsRest& operator=(const PartsRest&) = delete;

  // Fill adds entries to `reading` until it is full or both passes are over.
  void Fill(FolderReading* reading) {
    while (stage_ != Stage::kOver) {
      FolderLook& look = stage_ == Stage::kMask && mask_folder_ ? *mask_folder_ : folder_;
      if (at_ == size_) {
        const ssize_t size =
            stage_over_ ? 0 : getdents64(look.fd, records_.data(), records_.size());
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) {  // the end, or an error: either ends the pass
          NextStage();
          continue;
        }
        size_ = static_cast<std::size_t>(size);
        at_ = 0;
      }
      const auto* found = reinterpret_cast<const dirent64*>(records_.data() + at_);
      const std::size_t next = at_ + found->d_reclen;
      if (IsLastOfHashedExt4Folder(look, found, next == size_)) stage_over_ = true;
      if (stage_ == Stage::kMask) {
        if (WildcardMatchAny(patterns_, found->d_name) &&
            !AddRecord(look, found, FolderReading::kMaskPass, reading)) {
          return;  // full: this record opens the next part
        }
      } else if (!AddRecord(look, found, FolderReading::kSubfolderPass, reading)) {
        return;
      }
      at_ = next;
    }
  }

 private:
  enum class Stage { kMask, kSubfolders, kOver };

  void NextStage() {
    stage_ = stage_ == Stage::kMask ? Stage::kSubfolders : Stage::kOver;
    Rewind();
  }

  // Rewind starts the listing of the current stage from its first record.
  void Rewind() {
    at_ = size_ = 0;
    stage_over_ = false;
    if (stage_ == Stage::kOver) return;
    const int fd = stage_ == Stage::kMask && mask_folder_ ? mask_folder_->fd : folder_.fd;
    // A folder that was not opened, or will not go back, has nothing more to give.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) stage_over_ = true;
  }

  FolderLook folder_;
  std::optional<FolderLook> mask_folder_;
  const std::string mask_;
  const std::vector<std::string_view> patterns_;  // into mask_
  Stage stage_ = Stage::kMask;
  bool stage_over_ = false;  // the last record of the stage's listing was seen
  std::vector<char> records_ = std::vector<char>(kRecordsBytes);
  std::size_t size_ = 0;  // of the records read
  std::size_t at_ = 0;    // the next record
};

// ReadInParts reads `reading` on through `rest`, and keeps the rest while
// parts are left.
void ReadInParts(std::unique_ptr<PartsRest> rest, FolderReading* reading) {
  rest->Fill(reading);
  if (!reading->complete) reading->SetRest(std::move(rest));
}

// A file handle is the file's descriptor, with marks above its 32 bits
// for what Read and PassesOverFailedReads must know of the file.
constexpr std::intptr_t kPassOverFailuresMark = std::intptr_t{1} << 40;  // see ReadingRule
constexpr std::intptr_t kMayHoldHolesMark = std::intptr_t{1} << 41;      // a sparse file
// A file system whose reads may not behave as reads of stored data do, or
// whose sizes may not hold (FUSE, network file systems): read to a read of
// 0 bytes, the plain way.
constexpr std::intptr_t kNotPlainMark = std::intptr_t{1} << 42;
constexpr std::intptr_t kDescriptorBits = 0xFFFFFFFF;

bool HasMark(FileHandle file, std::intptr_t mark) {
  return (static_cast<std::intptr_t>(file) & mark) != 0;
}
int DescriptorOf(FileHandle file) {
  return static_cast<int>(static_cast<std::intptr_t>(file) & kDescriptorBits);
}

// OpenRetrying opens like openat, retrying while interrupted, and waiting
// while the process has no descriptor left (see WaitForDescriptor).
int OpenRetrying(int folder, const char* name, int flags) {
  for (int attempt = 0;;) {
    const int fd = openat(folder, name, flags);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error == EINTR) continue;
    if (!posix::WaitForDescriptor(error, attempt++)) {
      errno = error;
      return -1;
    }
  }
}

// PadTheHeaps has the C library grow a heap by at least 8 MiB at a time
// (address space only: no page is touched before it is used, and the peak
// memory stays as it was), once, before the search's threads allocate.
// Each thread's heap grew in steps of 128 KiB, by mprotect, which takes
// the process's address-space lock to write, while the other threads took
// it to read (page faults, the rings' buffers pinned): on 8 jobs, half of
// the runs on the /usr/share/doc copy took 27 to 45 ms instead of 13 to 16.
bool PadTheHeaps() {
#if defined(__GLIBC__)
  return mallopt(M_TOP_PAD, 8 << 20) == 1;
#else
  return false;
#endif
}

// OpenRegularFile opens `name` (relative to `folder`, or AT_FDCWD) for
// reading if it is a regular file. `kind` is what the listing said of it.
int OpenRegularFile(int folder, const char* name, EntryKind kind, FileHandle* file,
                    std::uint64_t* size) {
  if (kind == EntryKind::kFolder) return EISDIR;
  if (kind == EntryKind::kOther) return ENXIO;
  if (kind != EntryKind::kRegularFile) {
    // Look before opening: opening a device can have effects of its own.
    struct stat info;
    if (fstatat(folder, name, &info, 0) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
  }
  const int fd = OpenRetrying(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  return AcceptOpenedFile(fd, name, file, size);
}

// OpenLongPath opens a file whose full path is too long for the system to
// take (PATH_MAX bytes or more) relative to its folder, opened for the
// purpose: a file in a folder that the walk reads is searched whatever the
// length of its path, whether or not its folder happens to be open.
int OpenLongPath(const std::string& path, FileHandle* file, std::uint64_t* size) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ENAMETOOLONG;
  const std::string folder_path = path.substr(0, slash);
  const int folder = OpenRetrying(AT_FDCWD, folder_path.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  const int error =
      OpenRegularFile(folder, path.c_str() + slash + 1, EntryKind::kUnknown, file, size);
  close(folder);
  return error;
}

// SkipHole passes over a hole of a sparse file that starts at the file's
// position: it moves to the data after it and stores one NUL byte in
// `buffer` in its place, or reports the end of the file when no data
// follows. A hole holds nothing but NUL bytes, which end no line and are
// never part of a keyword, so one NUL tells the scanner all it could learn
// from the whole hole, and keeps the data on either side from running
// together. Returns false when the position is not in a hole (or the file
// system cannot tell): read as usual.
bool SkipHole(int fd, char* buffer, std::size_t* bytes_read) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  const off_t data = lseek(fd, at, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {  // only a hole, or nothing, is left
    *bytes_read = 0;
    return true;
  }
  if (data <= at) return false;
  buffer[0] = '\0';
  *bytes_read = 1;
  return true;
}

// StorageBlocksOfThisThread is how many blocks of 512 bytes the calling
// thread has had the system read from storage (the kernel's I/O
// accounting; 0 where it keeps none).
long StorageBlocksOfThisThread() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_inblock;
}

class LinuxFileSystem final : public FileSystem {
 public:
  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }

  void ReadFolder(const std::string& base, const std::string& mask,
                  FolderReading* reading) override {
    ReadSubfolder(base, SubfolderToRead{}, mask, reading);
  }

  void ReadSubfolder(const std::string& base, const SubfolderToRead& known,
                     const std::string& mask, FolderReading* reading) override {
    if (mask.find('/') != std::string::npos && !IsMaskList(mask)) {
      CloseFolder(known.opened);
      return ReadWithMaskElsewhere(base, mask, reading);
    }
    reading->Clear();
    // What the thread has had read from storage, before and after: its
    // open and its listing are all it does meanwhile.
    const long blocks_before = known.note_storage ? StorageBlocksOfThisThread() : 0;
    struct NoteStorage {
      bool noting;
      long before;
      FolderReading* reading;
      ~NoteStorage() {
        if (noting) reading->from_storage = StorageBlocksOfThisThread() > before;
      }
    } note{known.note_storage, blocks_before, reading};
    int folder = static_cast<int>(known.opened);
    if (known.opened == kInvalidHandle) {
      // Opened relative to its parent where that is open: no lookup of the
      // whole path from the root.
      const bool relative = known.parent != kInvalidHandle;
      // A folder whose path the system would not take is not read through
      // its parent either: how deep the walk goes must not depend on which
      // folders happen to be open.
      if (relative && base.size() >= PATH_MAX) return;
      const int from = relative ? static_cast<int>(known.parent) : AT_FDCWD;
      const char* name = base.c_str() + (relative ? known.name_offset : 0);
      folder = OpenRetrying(from, name, kFolderOpenFlags);
      if (folder < 0) {
        reading->system_error = errno;  // the walk reports a want of descriptors
        return;
      }
    }
    // The parent's listing told who the folder is, or a look does.
    FolderLook look = LookAt(folder, known.listed_id);
    reading->identified = look.identified;
    reading->id = look.id;
    const std::vector<std::string_view> patterns = MaskPatterns(mask);
    // The folder's records come straight from the system, in its order, into
    // one buffer per thread (readdir would add a buffer, a second
    // descriptor and two more calls per folder). The buffer is plain bytes:
    // a thread that ends has nothing of it to tear down, and nothing to
    // register for that when it starts using it.
    alignas(dirent64) thread_local char records[kRecordsBytes];
    bool at_end = false;
    while (reading->complete && !at_end) {
      const ssize_t size = getdents64(folder, records, sizeof records);
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) break;  // the end, or an error: either ends both passes
      for (ssize_t at = 0; at < size;) {
        const auto* found = reinterpret_cast<const dirent64*>(records + at);
        at += found->d_reclen;
        if (IsLastOfHashedExt4Folder(look, found, at == size)) at_end = true;
        std::uint8_t passes = FolderReading::kSubfolderPass;
        if (WildcardMatchAny(patterns, found->d_name)) {
          passes |= FolderReading::kMaskPass;
        }
        if (!AddRecord(look, found, passes, reading)) break;
      }
    }
    if (reading->complete) {
      reading->folder = static_cast<FolderHandle>(folder);
      return;
    }
    // Too many entries for one reading: read the folder again in parts,
    // each pass from its start, on the same descriptor.
    reading->ClearPart();
    ReadInParts(std::make_unique<PartsRest>(std::move(look), std::nullopt, mask), reading);
  }

  void ReadFolderOn(FolderReading* reading) override {
    auto* rest = static_cast<PartsRest*>(reading->GetRest());
    reading->ClearPart();
    if (rest != nullptr) rest->Fill(reading);
    if (reading->complete) reading->SetRest(nullptr);
  }

  int OpenReadIn(FolderHandle folder, const std::string& path, std::size_t name_offset,
                 EntryKind kind, FileHandle* file, std::uint64_t* size) override {
    if (folder == kInvalidHandle) {
      if (path.size() >= PATH_MAX) return OpenLongPath(path, file, size);
      return OpenRegularFile(AT_FDCWD, path.c_str(), EntryKind::kUnknown, file, size);
    }
    return OpenRegularFile(static_cast<int>(folder), path.c_str() + name_offset, kind, file, size);
  }

  void CloseFolder(FolderHandle folder) override {
    if (folder != kInvalidHandle) close(static_cast<int>(folder));
  }

  std::unique_ptr<BatchScanner> NewBatchScanner(const ByteScannerFactory& make_scanner,
                                                StopFlags stop) override {
    static const bool padded = PadTheHeaps();
    static_cast<void>(padded);
#if defined(KW_HAVE_IO_URING)
    if (ChosenScanEngine() != ScanEngine::kPlain) {
      if (auto batched = MakeUringBatchScanner(*this, make_scanner, stop,
                                               /*folders_are_descriptors=*/true)) {
        return batched;
      }
    }
#endif
    return MakePlainBatchScanner(*this, make_scanner(), stop);
  }

  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    const int fd = DescriptorOf(file);
    if (HasMark(file, kMayHoldHolesMark) && size > 0 && SkipHole(fd, buffer, bytes_read)) return 0;
    ssize_t count;
    do {
      count = read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno;
    *bytes_read = static_cast<std::size_t>(count);
    return 0;
  }

  int Close(FileHandle file) override {
    // On Linux the descriptor is released even when close reports EINTR.
    if (close(DescriptorOf(file)) != 0 && errno != EINTR) return errno;
    return 0;
  }

  bool PassesOverFailedReads(FileHandle file) override {
    return HasMark(file, kPassOverFailuresMark);
  }

  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          ReplaceStep* failed_step) override {
    return posix::ReplaceFileContents(path, contents, failed_step);
  }
  bool RefusesToReplace(const std::string& path) override {
    return posix::RefusesToReplace(path);
  }

  bool GetFolderId(const std::string& folder, FolderId* id) override {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    id->device = static_cast<std::uint64_t>(info.st_dev);
    id->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
  }

 private:
  // ReadWithMaskElsewhere reads `base` for a mask that names another
  // folder: the mask pass lists the folder up to the mask's last "/" and
  // matches what follows it, the subfolder pass lists `base`. Either
  // folder is looked at as a folder given by its path alone is.
  void ReadWithMaskElsewhere(const std::string& base, const std::string& mask,
                             FolderReading* reading) {
    reading->Clear();
    reading->identified = GetFolderId(base, &reading->id);
    const std::size_t slash = mask.rfind('/');
    const auto open = [reading](const std::string& path) {
      FolderLook look;
      look.fd = OpenRetrying(AT_FDCWD, path.c_str(), kFolderOpenFlags);
      if (look.fd < 0 && reading->system_error == 0) reading->system_error = errno;
      return look;
    };
    std::string matched = mask.substr(slash + 1);
    std::optional<FolderLook> mask_folder;
    if (!matched.empty()) mask_folder = open(base + mask.substr(0, slash + 1));
    ReadInParts(std::make_unique<PartsRest>(open(base), std::move(mask_folder), std::move(matched)),
                reading);
  }
};

}  // namespace

int AcceptOpenedFile(int fd, const char* name, FileHandle* file, std::uint64_t* size) {
  // The entry may have been replaced since the look or the listing: what
  // was opened counts, and nothing is read before it is known.
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ENXIO;
  }
  std::intptr_t handle = fd;
  const ReadingRule rule = ReadingRuleFor(fd, info, name);
  if (rule == ReadingRule::kNeverRead) {
    close(fd);  // its reading would consume data or never end: as if refused
    return EACCES;
  }
  // A size is trusted only where the file system's sizes hold: on FUSE a
  // file whose size says 0 may hold bytes, and one whose size says 4,096
  // may hold more (and where a size says nothing, neither do holes).
  const bool sizes_hold =
      rule == ReadingRule::kStored && KindOfFileSystem(fd, info.st_dev).sizes_hold;
  if (rule == ReadingRule::kPassOverFailures) handle |= kPassOverFailuresMark;
  if (!sizes_hold) handle |= kNotPlainMark;
  // Fewer blocks than the size: the file may hold holes (see Read).
  if (sizes_hold && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_blocks) * 512 < static_cast<std::uint64_t>(info.st_size)) {
    handle |= kMayHoldHolesMark;
  }
  *file = FileHandle{handle};
  *size = sizes_hold ? static_cast<std::uint64_t>(info.st_size) : kUnknownFileSize;
  return 0;
}

bool IsPlainStoredFile(FileHandle file) { return !HasMark(file, kNotPlainMark); }

FileSystem& NativeFileSystem() {
  static LinuxFileSystem file_system;
  return file_system;
}

}  // namespace kw::platform
