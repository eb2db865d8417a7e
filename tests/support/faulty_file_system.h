// faulty_file_system.h: the native FileSystem with failures injected on
// chosen paths, and a count of what is left open.
//
//   FaultyFileSystem fs;
//   fs.FailReadOf(tree.Path("b.txt"), EIO);    // every read of b.txt fails
//   fs.FailCloseOf(tree.Path("c.txt"), EIO);
//   fs.FailReplaceOf("zj.ini", platform::ReplaceStep::kWrite, ENOSPC);
//   ... run the search ...
//   EXPECT_EQ(fs.OpenFiles(), 0);
//   EXPECT_EQ(fs.OpenFolders(), 0);
//
// Folder readings (ReadFolder, ReadFolderOn, CloseFolder) go to the native
// implementation too, and every open goes through OpenReadIn, so failures
// reach files opened by full path and within a read folder alike. A
// reading in parts holds its descriptor in the reading, not as an open
// folder: whether it goes with the reading shows in the process's
// descriptors.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "tests/support/altering_file_system.h"

namespace kw::testing {

class FaultyFileSystem final : public AlteringFileSystem {
 public:
  FaultyFileSystem() : AlteringFileSystem(platform::NativeFileSystem()), native_(inner()) {}

  // FailReadOf makes the reads of `path` fail, after the first
  // `successful_reads` reads of each opening have gone through.
  void FailReadOf(const std::string& path, int system_error, int successful_reads = 0) {
    read_faults_[path] = {system_error, successful_reads};
  }
  void FailCloseOf(const std::string& path, int system_error) { close_faults_[path] = system_error; }
  // FailReplaceOf makes ReplaceFileContents of `path` report a failure at
  // `step`, leaving the file as it is, as a failed replacement does.
  void FailReplaceOf(const std::string& path, platform::ReplaceStep step, int system_error) {
    replace_faults_[path] = {step, system_error};
  }

  int OpenFiles() const;
  int OpenFolders() const;
  // Opened lists every path that OpenReadIn opened, in order.
  std::vector<std::string> Opened() const;

  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override;
  int Close(platform::FileHandle file) override;
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override;
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override;
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override;
  void CloseFolder(platform::FolderHandle folder) override;

 private:
  platform::FileSystem& native_;
  struct ReadFault {
    int system_error;
    int successful_reads;
  };
  struct ReplaceFault {
    platform::ReplaceStep step;
    int system_error;
  };
  struct OpenFile {
    std::string path;
    int reads = 0;
  };

  std::map<std::string, ReadFault> read_faults_;
  std::map<std::string, int> close_faults_;
  std::map<std::string, ReplaceFault> replace_faults_;
  mutable std::mutex mutex_;  // the search may call from several threads
  std::map<platform::FileHandle, OpenFile> open_files_;
  int open_folders_ = 0;
  std::vector<std::string> opened_;
};

}  // namespace kw::testing
