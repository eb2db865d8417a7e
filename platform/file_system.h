// file_system.h: the only way kwsearch reaches the operating system's files.
//
// FileSystem offers the few operations the search and the settings file
// need: read a folder's entries for a wildcard mask (FolderReading, whole
// or in parts), open a file for reading, read, close, and write a file
// whole. One implementation per OS lives in linux/ (on the POSIX parts in
// posix/) or win32/, and CMake builds exactly one of them; tests wrap or
// replace it to inject failures. Where a system lists entry by entry, the
// implementation fills its readings through entry_listing.h.
//
// Error contract: every operation returns the OS's own error number (errno
// on POSIX, GetLastError() on Windows), 0 on success. Out-arguments are
// defined only on success. IoErrorCode() turns such a number into the
// program's I/O error code and SystemErrorText() into the system's own
// description; both are defined once per OS, beside the system calls.
//
// Example:
//   kw::platform::FileSystem& fs = kw::platform::NativeFileSystem();
//   kw::platform::FolderReading reading;
//   fs.ReadFolder("notes/", "*.txt", &reading);
//   for (;;) {
//     ...;                                    // reading.Size() entries
//     if (reading.complete) break;
//     fs.ReadFolderOn(&reading);              // the next part
//   }
//   fs.CloseFolder(reading.folder);
//   kw::platform::FileHandle file;
//   std::uint64_t size;
//   if (fs.OpenReadIn(kw::platform::kInvalidHandle, "notes.txt", 0,
//                     kw::platform::EntryKind::kUnknown, &file, &size) == 0) {
//     ...;
//     fs.Close(file);
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/io_error_code.h"

namespace kw::platform {

// Attribute bits of a listed entry, as the walk tests them.
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeSystem = 0x04;
inline constexpr std::uint32_t kAttributeVolumeLabel = 0x08;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

// FolderId names a folder independently of the path that reached it, so
// that the walk can notice a link back to a folder it is already inside.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

// ReplaceStep tells which part of ReplaceFileContents failed: making the
// new file (or putting it in place of the old one), or writing its bytes.
enum class ReplaceStep { kCreate, kWrite };

// Opaque handles of an open file and of an open folder: two types, so that
// one is never passed where the other is meant. kInvalidHandle, never a
// valid one, stands for either.
enum class FileHandle : std::intptr_t {};
enum class FolderHandle : std::intptr_t {};

struct InvalidHandle {
  constexpr operator FileHandle() const { return FileHandle{-1}; }
  constexpr operator FolderHandle() const { return FolderHandle{-1}; }
};
inline constexpr InvalidHandle kInvalidHandle{};
inline constexpr std::uint64_t kUnknownFileSize = ~std::uint64_t{0};

// EntryKind is what a folder's reading tells of an entry, handed back with
// it to OpenReadIn so that the open needs no look of its own: a regular
// file is opened at once; a folder, or another entry that cannot be read
// (a FIFO, a socket, a device), is refused without a call; an entry of
// kind kUnknown is looked at before it is opened. A reading says kUnknown
// where its system gives no type, and where the file must be opened the
// careful way whatever its type (a file of a kernel pseudo file system).
enum class EntryKind : std::uint8_t { kUnknown, kRegularFile, kFolder, kOther };

// FolderReading is what one reading of a folder gives the walk's two
// passes: every entry with its name, its attribute word and the passes that
// list it, in listing order. The mask pass takes the entries whose names
// match the folder's mask; the subfolder pass takes every entry (as a
// listing of "*" gives them). `folder` is an open handle to the folder for
// OpenReadIn, or kInvalidHandle; its owner closes it with CloseFolder. The
// object is meant to be reused: Clear keeps its memory, so a walk allocates
// nothing per entry once it has warmed up.
//
// A reading holds at most kMaxEntries entries, so that a folder of a
// million files costs no more memory than one of a few thousand. A folder
// that holds more is read in parts: the reading comes back with `complete`
// false and its first part, and each FileSystem::ReadFolderOn replaces the
// entries with the next part, until `complete` turns true with the last.
// The parts give first every entry of the mask pass (marked kMaskPass
// alone) in listing order, then every entry of the subfolder pass (marked
// kSubfolderPass alone) in listing order. A reading in parts keeps `folder`
// at kInvalidHandle: its entries are opened by their full paths. What it
// needs to go on (an open folder, a position) is its Rest, which goes with
// Clear or with the reading, so a reading given up halfway leaves nothing
// open.
class FolderReading {
 public:
  static constexpr std::uint8_t kMaskPass = 1;
  static constexpr std::uint8_t kSubfolderPass = 2;
  static constexpr std::size_t kMaxEntries = 8192;

  struct Entry {
    std::uint32_t name_offset;
    std::uint32_t name_size;
    std::uint32_t attributes;
    std::uint8_t passes;     // kMaskPass and/or kSubfolderPass
    EntryKind kind;
    // A subfolder's identity, where the reading learned it (for
    // ReadSubfolder's listed_id).
    bool identified;
    FolderId id;
  };

  // Rest is what the implementation that read the first part keeps to read
  // the next ones; each implementation derives its own.
  class Rest {
   public:
    virtual ~Rest() = default;
  };

  void Clear() {
    ClearPart();
    folder = kInvalidHandle;
    identified = false;
    system_error = 0;
    from_storage = false;
    rest_.reset();
  }
  // ClearPart empties the entries for the next part of a reading in parts;
  // the folder's identity and the Rest stay.
  void ClearPart() {
    entries_.clear();
    names_.clear();
    complete = true;
  }
  // Add keeps the entry and returns true, or returns false when the part
  // is full (see kMaxEntries): then `complete` is false.
  bool Add(std::string_view name, std::uint32_t attributes, std::uint8_t passes,
           EntryKind kind = EntryKind::kUnknown, const FolderId* id = nullptr) {
    if (entries_.size() >= kMaxEntries) {
      complete = false;
      return false;
    }
    entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint32_t>(name.size()), attributes, passes, kind,
                        id != nullptr, id != nullptr ? *id : FolderId{}});
    names_.append(name);
    return true;
  }
  std::size_t Size() const { return entries_.size(); }
  const Entry& At(std::size_t i) const { return entries_[i]; }
  std::string_view Name(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name_offset, entry.name_size);
  }

  // The Rest of a reading in parts, for the implementation that made it.
  Rest* GetRest() const { return rest_.get(); }
  void SetRest(std::unique_ptr<Rest> rest) { rest_ = std::move(rest); }

  FolderHandle folder = kInvalidHandle;
  // complete is false while parts of the reading are still to come.
  bool complete = true;
  // id names the folder read, where `identified` says the system told it.
  FolderId id;
  bool identified = false;
  // system_error is the OS error number when the folder could not be read
  // at all, else 0. The walk passes over such a folder in silence, unless
  // the error says that no handle was left (IsOutOfHandles).
  int system_error = 0;
  // from_storage is true where the walk asked (SubfolderToRead's
  // note_storage) and the system had to read the folder from its storage,
  // not from its caches: the walk takes it as the sign of a cold cache.
  // Where the system does not say, false.
  bool from_storage = false;

 private:
  std::vector<Entry> entries_;
  std::string names_;
  std::unique_ptr<Rest> rest_;
};

// SubfolderToRead is what the walk knows of a folder it is about to read.
struct SubfolderToRead {
  // Its parent, open (a FolderReading's handle), and where the folder's
  // name starts in its base: it may be opened relative to the parent.
  FolderHandle parent = kInvalidHandle;
  std::size_t name_offset = 0;
  // Who the parent's reading says it is (Entry::id), or null.
  const FolderId* listed_id = nullptr;
  // The folder itself, opened already (as a BatchScanner opens folders),
  // or kInvalidHandle. The reading takes it over.
  FolderHandle opened = kInvalidHandle;
  // note_storage asks the reading to set FolderReading::from_storage; it
  // costs a call or two, so the walk asks for some folders only.
  bool note_storage = false;
};

// StopFlags are the flags a scan looks at between two blocks (and before
// each file it has not begun): it gives up once any of them reads true. Up
// to two, each optional. `between_blocks`, if given, is called there first,
// on the scanning thread: a window that searches on its own thread handles
// its events there, the user's click on stop included, also in the middle
// of a large file and whatever engine reads it.
class StopFlags {
 public:
  StopFlags(const std::atomic<bool>* first = nullptr, const std::atomic<bool>* second = nullptr,
            const std::function<void()>* between_blocks = nullptr)
      : first_(first), second_(second), between_blocks_(between_blocks) {}
  bool Raised() const {
    if (between_blocks_ != nullptr) (*between_blocks_)();
    return (first_ != nullptr && first_->load(std::memory_order_relaxed)) ||
           (second_ != nullptr && second_->load(std::memory_order_relaxed));
  }

 private:
  const std::atomic<bool>* first_;
  const std::atomic<bool>* second_;
  const std::function<void()>* between_blocks_;
};

class BatchScanner;
class ByteScanner;
// ByteScannerFactory makes one ByteScanner (see batch_scan.h).
using ByteScannerFactory = std::function<std::unique_ptr<ByteScanner>()>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // PathDelimiter is the delimiter the walk appends to a folder; a folder
  // that already ends in a byte for which IsPathDelimiter holds gets none.
  virtual char PathDelimiter() const = 0;
  virtual bool IsPathDelimiter(char c) const = 0;

  // OpenReadIn opens the file whose full path is `path` for reading. It
  // never blocks and refuses what is not a regular file (a folder, a FIFO,
  // a device). For an entry of a FolderReading, `folder` is its handle,
  // the name starts at `name_offset` in `path` and `kind` is the entry's;
  // an implementation may open it relative to the open folder instead,
  // with the same outcome. A caller with only a path passes kInvalidHandle,
  // 0 and EntryKind::kUnknown. *size is the file's size as the system gave
  // it at the open, or kUnknownFileSize: a read that comes up short right
  // at that size may be taken for the end of the file without asking once
  // more.
  virtual int OpenReadIn(FolderHandle folder, const std::string& path, std::size_t name_offset,
                         EntryKind kind, FileHandle* file, std::uint64_t* size) = 0;

  // Read stores up to `size` bytes at `buffer` and their number in
  // *bytes_read; 0 bytes means the end of the file. Interrupted reads are
  // retried inside.
  virtual int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) = 0;

  // Close closes a file that OpenReadIn opened; the handle is gone even when
  // it reports a failure.
  virtual int Close(FileHandle file) = 0;

  // ReplaceFileContents makes `path` hold exactly `contents`, all or
  // nothing: the bytes go to a new file in the same folder, reach the disk,
  // and only then take the place of `path`, so a failure at any point leaves
  // an existing file whole and no stray file behind. It refuses as the
  // creation of the file would: an existing file that may not be written,
  // a folder that may not be written, a path that names a folder. It also
  // refuses (EACCES; ERROR_ACCESS_DENIED on Windows) to write anywhere that
  // another user could redirect or change under it: a link is followed, as
  // an editor follows it, only when it belongs to the user or to the
  // system's administrators, and the file goes only into a folder that no
  // other user may change, in place of a file of the user's or theirs.
  // An existing file keeps its permissions. On failure *failed_step tells
  // whether the file could not be created (or put in place) or its bytes
  // could not be written.
  virtual int ReplaceFileContents(const std::string& path, std::string_view contents,
                                  ReplaceStep* failed_step) = 0;

  // RefusesToReplace is true when ReplaceFileContents of `path` would be
  // refused for where it leads (a link, a folder or a file of another
  // user, as above), without writing anything; false otherwise, also when
  // it would fail for another reason. By default false.
  virtual bool RefusesToReplace(const std::string& path);

  // GetFolderId identifies the folder that `folder` names, following links.
  // Returns false where the system offers no such identity.
  virtual bool GetFolderId(const std::string& folder, FolderId* id) = 0;

  // The walk's way to list a folder: one reading for both of its passes.

  // ReadFolder fills `reading` for the folder `base` (which ends in a
  // delimiter) and the mask, whole or with its first part (see
  // FolderReading). The mask pass lists the entries whose names match the
  // mask, as the system matches it; an empty mask matches nothing. "." and
  // ".." are listed where the system lists them. A folder that cannot be
  // listed at all gives no entry and the OS error in system_error.
  virtual void ReadFolder(const std::string& base, const std::string& mask,
                          FolderReading* reading) = 0;

  // ReadSubfolder is ReadFolder for a folder `base` of which the walk knows
  // more already (see SubfolderToRead); an implementation may use it. By
  // default it closes what was opened ahead and calls ReadFolder.
  virtual void ReadSubfolder(const std::string& base, const SubfolderToRead& known,
                             const std::string& mask, FolderReading* reading);

  // ReadFolderOn replaces the entries of a reading in parts (one with
  // `complete` false, from this file system's ReadFolder or ReadSubfolder)
  // with its next part; `complete` turns true with the last one, and the
  // Rest is let go then.
  virtual void ReadFolderOn(FolderReading* reading) = 0;

  // CloseFolder closes the handle of a FolderReading (kInvalidHandle: nothing).
  virtual void CloseFolder(FolderHandle folder);

  // NewBatchScanner makes a BatchScanner (batch_scan.h) for the calling
  // thread, its ByteScanners made by `make_scanner`; its scans give up
  // once `stop` is raised. By default the plain one, built on
  // OpenReadIn, Read and Close: a file system that wraps another and
  // alters those gets its own alterations scanned.
  virtual std::unique_ptr<BatchScanner> NewBatchScanner(const ByteScannerFactory& make_scanner,
                                                        StopFlags stop);

  // PassesOverFailedReads is true when a failed read of `file` is to be
  // taken like a failed open: the file is passed over in silence rather
  // than ending the search. The POSIX layer says so for the files of the
  // kernel's pseudo file systems (see linux/pseudo_file_systems.h), where
  // a read that is refused (EINVAL, EIO) tells nothing about stored data.
  // By default no file is passed over.
  virtual bool PassesOverFailedReads(FileHandle file);

  // Threads: the search calls OpenReadIn, Read, Close, ReadFolder,
  // ReadSubfolder, ReadFolderOn, CloseFolder, GetFolderId and
  // NewBatchScanner from several threads at once (each file, folder and
  // reading on one thread at a time); every other operation comes from one
  // thread.
};

// NativeFileSystem is the implementation for the OS the program is built for.
FileSystem& NativeFileSystem();

// OpenHandleBudget is how many more files and folders the process may hold
// open at once, as of the call: on POSIX the soft limit on descriptors
// less those open (the first call raises the soft limit to the hard one);
// on Windows, where handles have no such small limit, INT_MAX. A search
// sizes what it keeps open from it.
int OpenHandleBudget();

// ReserveHandles makes room for `handles` more open files and folders in
// the process's table of handles, as far as its limit allows, before a
// search starts its threads. On Linux that table grows by doubling, and a
// table shared by several threads grows only after every processor has
// passed a quiescent point: 10 to 20 ms on a virtual machine of 15 cores,
// meanwhile every thread that opens a file waits. A cold search that holds
// a few hundred folders open paid that three or four times, some 50 ms of
// a search of 100 ms; made once, before the threads, it costs about a
// millisecond. Elsewhere it does nothing. It never fails.
void ReserveHandles(int handles);

// UsableProcessors is how many processors the process may run its threads
// on, as of the call, at least 1: on Linux those of the calling thread's
// affinity (taskset, a container's cpuset), on Windows those of the
// process's affinity mask; where the system does not say, every processor
// of the machine.
int UsableProcessors();

// IsOutOfHandles is true for an OS error number that says the process or
// the system has no file handle left (EMFILE, ENFILE): a resource to wait
// for or to report, never a sign that the entry cannot be opened.
bool IsOutOfHandles(int system_error);

// NameMatchesPattern is true when `name`, an entry's name without its
// folder, matches the wildcard `pattern` as the system matches one pattern
// of a mask: "*" and "?", letters without regard to case
// (posix/wildcard_match.h; PathMatchSpecW on Windows). For the names the
// walk looks at itself, such as the folders it leaves out.
bool NameMatchesPattern(std::string_view pattern, std::string_view name);

// IoErrorCode maps an OS error number to the program's I/O error code
// (never 0 for a non-zero input). See the per-OS file for the table.
IoError IoErrorCode(int system_error);

// SystemErrorText is the system's own description of an OS error number,
// without a trailing line end; empty if the system has none.
std::string SystemErrorText(int system_error);

}  // namespace kw::platform
