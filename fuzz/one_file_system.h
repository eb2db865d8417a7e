// one_file_system.h: a FileSystem that holds a single file in memory, for
// the fuzz targets of the settings file.
//
// Reads hand out the bytes in pieces whose sizes a small generator picks
// (between 1 and what was asked for), as a real system may, and the read
// numbered `failing_read` (counted from 0; negative for none) fails with
// EIO. Replacing the file stores the new bytes. There is nothing to list.
//
//   OneFileSystem fs("zj.ini", "a\r\nb\r\nc\r\n", /*seed=*/7, /*failing_read=*/-1);
//   kw::LoadLogFromFile(fs, log, "zj.ini");
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace kw::fuzz {

class OneFileSystem final : public platform::FileSystem {
 public:
  OneFileSystem(std::string name, std::string bytes, std::uint32_t seed, int failing_read)
      : name_(std::move(name)), bytes_(std::move(bytes)), state_(seed), failing_read_(failing_read) {}

  const std::string& Bytes() const { return bytes_; }
  // Delivered is how many bytes the reads of the last opening handed out.
  std::size_t Delivered() const { return offset_; }
  bool FileOpen() const { return open_; }

  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }
  // ReadFolder finds no folder to list.
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override;
  void ReadFolderOn(platform::FolderReading* reading) override;
  // OpenReadIn opens the one file by its name; the size is left unknown.
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override;
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override;
  int Close(platform::FileHandle file) override;
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override;
  bool GetFolderId(const std::string&, platform::FolderId*) override { return false; }

 private:
  std::string name_;
  std::string bytes_;
  std::uint32_t state_;
  int failing_read_;
  int reads_ = 0;
  std::size_t offset_ = 0;
  bool open_ = false;
};

}  // namespace kw::fuzz
