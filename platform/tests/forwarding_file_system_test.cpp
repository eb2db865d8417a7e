// ForwardingFileSystem hands every operation on to the file system it
// wraps, the fast paths included, so that a wrapper never loses them.
#include "platform/forwarding_file_system.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/batch_scan.h"

namespace kw::platform {
namespace {

// Recording implements every operation of FileSystem, each noting its name.
class Recording final : public FileSystem {
 public:
  std::multiset<std::string> calls;

  char PathDelimiter() const override {
    const_cast<Recording*>(this)->calls.insert("PathDelimiter");
    return '/';
  }
  bool IsPathDelimiter(char) const override {
    const_cast<Recording*>(this)->calls.insert("IsPathDelimiter");
    return true;
  }
  int OpenReadIn(FolderHandle, const std::string&, std::size_t, EntryKind, FileHandle*,
                 std::uint64_t*) override {
    return Note("OpenReadIn");
  }
  int Read(FileHandle, char*, std::size_t, std::size_t*) override { return Note("Read"); }
  int Close(FileHandle) override { return Note("Close"); }
  int ReplaceFileContents(const std::string&, std::string_view, ReplaceStep*) override {
    return Note("ReplaceFileContents");
  }
  bool RefusesToReplace(const std::string&) override { return Note("RefusesToReplace") != 0; }
  bool GetFolderId(const std::string&, FolderId*) override { return Note("GetFolderId") != 0; }
  void ReadFolder(const std::string&, const std::string&, FolderReading*) override {
    Note("ReadFolder");
  }
  void ReadSubfolder(const std::string&, const SubfolderToRead&, const std::string&,
                     FolderReading*) override {
    Note("ReadSubfolder");
  }
  void ReadFolderOn(FolderReading*) override { Note("ReadFolderOn"); }
  void CloseFolder(FolderHandle) override { Note("CloseFolder"); }
  std::unique_ptr<BatchScanner> NewBatchScanner(const ByteScannerFactory&, StopFlags) override {
    Note("NewBatchScanner");
    return nullptr;
  }
  bool PassesOverFailedReads(FileHandle) override {
    return Note("PassesOverFailedReads") != 0;
  }

 private:
  int Note(const char* name) {
    calls.insert(name);
    return 1;
  }
};

TEST(ForwardingFileSystemTest, HandsEveryOperationOn) {
  Recording inner;
  ForwardingFileSystem wrapper(inner);
  FileSystem& fs = wrapper;
  FolderReading reading;
  FileHandle file = kInvalidHandle;
  std::uint64_t size = 0;
  char byte = 0;
  std::size_t count = 0;
  ReplaceStep step = ReplaceStep::kCreate;
  FolderId id;
  fs.PathDelimiter();
  fs.IsPathDelimiter('/');
  fs.OpenReadIn(kInvalidHandle, "a", 0, EntryKind::kUnknown, &file, &size);
  fs.Read(file, &byte, 1, &count);
  fs.Close(file);
  fs.ReplaceFileContents("a", "", &step);
  fs.RefusesToReplace("a");
  fs.GetFolderId("/", &id);
  fs.ReadFolder("/", "*", &reading);
  fs.ReadSubfolder("/", SubfolderToRead{}, "*", &reading);
  fs.ReadFolderOn(&reading);
  fs.CloseFolder(kInvalidHandle);
  fs.NewBatchScanner({}, {});
  fs.PassesOverFailedReads(file);
  // Each operation reached the inner file system itself, once: none went
  // the default way through another operation.
  const std::multiset<std::string> expected = {
      "PathDelimiter", "IsPathDelimiter", "OpenReadIn",  "Read",
      "Close",         "ReplaceFileContents", "GetFolderId", "ReadFolder",
      "ReadSubfolder", "ReadFolderOn",    "CloseFolder", "NewBatchScanner",
      "PassesOverFailedReads", "RefusesToReplace"};
  EXPECT_EQ(inner.calls, expected);
}

}  // namespace
}  // namespace kw::platform
