// The walk's fast path on POSIX (one reading per folder, opens relative to
// the open folder, the entry type from the listing) must give exactly what
// the plain operations give.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using kw::testing::TempTree;

// PlainFileSystem passes on the plain operations alone, so the fast path
// runs on its portable defaults: two listings, opens by full path.
class PlainFileSystem final : public FileSystem {
 public:
  char PathDelimiter() const override { return native_.PathDelimiter(); }
  bool IsPathDelimiter(char c) const override { return native_.IsPathDelimiter(c); }
  int FindFirst(const std::string& pattern, FindHandle* handle, FindData* entry) override {
    return native_.FindFirst(pattern, handle, entry);
  }
  int FindNext(FindHandle handle, FindData* entry) override {
    return native_.FindNext(handle, entry);
  }
  void FindClose(FindHandle handle) override { native_.FindClose(handle); }
  // Opens by full path alone, whatever folder is given.
  int OpenReadIn(FolderHandle, const std::string& path, std::size_t, std::uint8_t,
                 FileHandle* file, std::uint64_t* size) override {
    const int error = native_.OpenReadIn(kInvalidHandle, path, 0, 0, file, size);
    *size = kUnknownFileSize;
    return error;
  }
  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    return native_.Read(file, buffer, size, bytes_read);
  }
  int Close(FileHandle file) override { return native_.Close(file); }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          ReplaceStep* failed_step) override {
    return native_.ReplaceFileContents(path, contents, failed_step);
  }
  bool GetFolderId(const std::string& folder, FolderId* id) override {
    return native_.GetFolderId(folder, id);
  }

 private:
  FileSystem& native_ = NativeFileSystem();
};

using Listed = std::vector<std::tuple<std::string, std::uint32_t>>;

// Pass lists one pass of a reading: names and attribute words, in order.
Listed Pass(const FolderReading& reading, std::uint8_t pass) {
  Listed listed;
  for (std::size_t i = 0; i < reading.Size(); ++i) {
    const FolderReading::Entry& entry = reading.At(i);
    if (entry.passes & pass)
      listed.emplace_back(std::string(reading.Name(entry)), entry.attributes);
  }
  return listed;
}

class FolderReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("plain.txt", "x");
    tree_.File("Upper.TXT", "x");
    tree_.File(".hidden.txt", "x");
    tree_.File("文件.txt", "x");
    tree_.File("sub/inner.txt", "x");
    tree_.Folder(".git");
    tree_.Folder("notes.txt");  // a folder whose name the mask matches
    tree_.Link("to_sub", "sub");
    tree_.Link("dangling", "nowhere");
    tree_.Link("to_file", "plain.txt");
    ASSERT_EQ(mkfifo(tree_.Path("fifo").c_str(), 0600), 0);
  }
  TempTree tree_;
};

TEST_F(FolderReadingTest, OneReadingGivesWhatTheTwoListingsGive) {
  const char* const masks[] = {"*", "*.*", "*.txt", "?????.txt", "文*", "", "sub/*.txt", "nothing"};
  FileSystem& native = NativeFileSystem();
  PlainFileSystem plain;
  for (const std::string& base :
       {tree_.Root() + "/", tree_.Path("sub") + "/", tree_.Path("to_sub") + "/",
        tree_.Path("missing") + "/", tree_.Path("plain.txt") + "/"}) {
    for (const char* mask : masks) {
      SCOPED_TRACE(base + mask);
      FolderReading fast;
      FolderReading two_listings;
      native.ReadFolder(base, mask, &fast);
      plain.ReadFolder(base, mask, &two_listings);
      // Listing order is the system's; both read the same folder in its order.
      EXPECT_EQ(Pass(fast, FolderReading::kMaskPass), Pass(two_listings, FolderReading::kMaskPass));
      EXPECT_EQ(Pass(fast, FolderReading::kSubfolderPass),
                Pass(two_listings, FolderReading::kSubfolderPass));
      native.CloseFolder(fast.folder);
      plain.CloseFolder(two_listings.folder);
    }
  }
}

// Opens every entry of the tree's root through the fast path (relative to
// the open folder) and by full path, and compares what opened and what was
// read.
TEST_F(FolderReadingTest, OpenInFolderOpensWhatOpenByPathOpens) {
  FileSystem& fs = NativeFileSystem();
  FolderReading reading;
  const std::string base = tree_.Root() + "/";
  fs.ReadFolder(base, "*", &reading);
  ASSERT_NE(reading.folder, kInvalidHandle);
  int opened = 0;
  for (std::size_t i = 0; i < reading.Size(); ++i) {
    const FolderReading::Entry& entry = reading.At(i);
    const std::string path = base + std::string(reading.Name(entry));
    SCOPED_TRACE(path);
    FileHandle by_path;
    FileHandle in_folder;
    std::uint64_t size = 0;
    std::uint64_t size_by_path = 0;
    const int path_error = fs.OpenReadIn(kInvalidHandle, path, 0, 0, &by_path, &size_by_path);
    const int folder_error =
        fs.OpenReadIn(reading.folder, path, base.size(), entry.open_hint, &in_folder, &size);
    EXPECT_EQ(folder_error == 0, path_error == 0);
    if (path_error == 0) {
      EXPECT_EQ(fs.Close(by_path), 0);
    }
    if (folder_error != 0) continue;
    ++opened;
    char buffer[16];
    std::size_t count = 0;
    EXPECT_EQ(fs.Read(in_folder, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "x");
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(fs.Close(in_folder), 0);
  }
  // plain.txt, Upper.TXT, .hidden.txt, 文件.txt and to_file; not the folders,
  // ".", "..", the dangling link or the FIFO.
  EXPECT_EQ(opened, 5);
  fs.CloseFolder(reading.folder);
}

TEST_F(FolderReadingTest, OpenReadInWithoutAFolderOpensByPath) {
  FileSystem& fs = NativeFileSystem();
  FileHandle file;
  std::uint64_t size = 0;
  ASSERT_EQ(fs.OpenReadIn(kInvalidHandle, tree_.Path("sub/inner.txt"), 0, 0, &file, &size), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(fs.Close(file), 0);
  EXPECT_NE(fs.OpenReadIn(kInvalidHandle, tree_.Path("fifo"), 0, 0, &file, &size), 0);
}

TEST_F(FolderReadingTest, AnEntryReplacedSinceTheListingIsCheckedAtTheOpen) {
  FileSystem& fs = NativeFileSystem();
  tree_.File("soon_a_fifo", "x");
  FolderReading reading;
  const std::string base = tree_.Root() + "/";
  fs.ReadFolder(base, "soon_a_fifo", &reading);
  ASSERT_EQ(Pass(reading, FolderReading::kMaskPass).size(), 1u);
  ASSERT_EQ(unlink(tree_.Path("soon_a_fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(tree_.Path("soon_a_fifo").c_str(), 0600), 0);
  FileHandle file;
  std::uint64_t size;
  EXPECT_NE(fs.OpenReadIn(reading.folder, base + "soon_a_fifo", base.size(),
                          reading.At(0).open_hint, &file, &size),
            0);
  fs.CloseFolder(reading.folder);
}

}  // namespace
}  // namespace kw::platform
