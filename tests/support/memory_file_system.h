// memory_file_system.h: a FileSystem held in memory, so that tests of the
// walk choose the listing order, the attributes and the path rules
// themselves, and run the same on every OS.
//
// Folders are keyed by their exact text without the trailing delimiter;
// entries are listed in the order they were added. Masks: "*" lists
// everything, "*xyz" the names ending in "xyz", anything else the one name
// equal to it (ASCII letters without regard to case).
//
//   MemoryFileSystem fs('\\', "\\/");
//   fs.AddFolder("C:/data", {".", ".."});
//   fs.AddFile("C:/data", "a.rs", "fn main");
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_listing.h"
#include "platform/file_system.h"

namespace kw::testing {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  explicit MemoryFileSystem(char delimiter = '/', std::string delimiters = "/")
      : delimiter_(delimiter), delimiters_(std::move(delimiters)) {}

  // AddFolder creates `folder` (empty, or holding the named special entries
  // such as "." and "..", listed first) and lists it in its parent if the
  // parent exists, with `attributes` | directory.
  void AddFolder(const std::string& folder, std::vector<std::string> special = {},
                 std::uint32_t attributes = 0);
  void AddFile(const std::string& folder, const std::string& name, std::string content,
               std::uint32_t attributes = 0);

  // FailReadOf makes every read of `path` fail with `system_error`.
  void FailReadOf(const std::string& path, int system_error) { read_faults_[path] = system_error; }

  std::vector<std::string> Opened() const { return opened_; }
  // Patterns lists every pattern a listing was opened for, in order.
  std::vector<std::string> Patterns() const { return patterns_; }
  int OpenHandles() const { return open_handles_; }

  char PathDelimiter() const override { return delimiter_; }
  bool IsPathDelimiter(char c) const override { return delimiters_.find(c) != std::string::npos; }
  // ReadFolder lists base + mask, then base + "*" (entry_listing.h); an
  // open listing counts among the open handles.
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override;
  void ReadFolderOn(platform::FolderReading* reading) override;
  // OpenReadIn opens by the full path; the size is left unknown.
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override;
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override;
  int Close(platform::FileHandle file) override;
  // ReplaceFileContents stores the bytes, adding the file to its folder's
  // listing when it is new; a folder's name is refused with EISDIR.
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override;
  bool GetFolderId(const std::string&, platform::FolderId*) override { return false; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t attributes = 0;
  };
  struct Reader {
    std::string path;
    std::size_t offset = 0;
  };

  char delimiter_;
  std::string delimiters_;
  std::unique_ptr<platform::EntryListing> OpenListing(const std::string& pattern,
                                                      int* system_error);

  std::map<std::string, std::vector<Entry>> folders_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> read_faults_;
  std::map<platform::FileHandle, Reader> readers_;
  std::intptr_t next_handle_ = 1;
  int open_handles_ = 0;
  std::vector<std::string> opened_;
  std::vector<std::string> patterns_;
};

}  // namespace kw::testing
