// Folder readings on POSIX (one reading per folder, opens relative to the
// open folder, the entry type from the listing; parts for a folder too
// large for one reading) must give exactly what the system lists.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/system_order.h"
#include "tests/support/temp_tree.h"
#include "tests/support/whole_reading.h"

namespace kw::platform {
namespace {

using kw::testing::InSystemOrder;
using kw::testing::Listed;
using kw::testing::OpenDescriptors;
using kw::testing::ReadWhole;
using kw::testing::TempTree;
using kw::testing::WholeReading;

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

// The mask pass lists what the mask matches and the subfolder pass every
// entry, both in the system's order, whatever the folder and the mask; a
// mask with a "/" lists the folder it names, matching what follows its
// last "/".
TEST_F(FolderReadingTest, EachPassListsWhatTheSystemListsInItsOrder) {
  const char* const masks[] = {"*", "*.*", "*.txt", "?????.txt", "文*", "", "sub/*.txt", "nothing"};
  FileSystem& fs = NativeFileSystem();
  for (const std::string& base :
       {tree_.Root() + "/", tree_.Path("sub") + "/", tree_.Path("to_sub") + "/",
        tree_.Path("missing") + "/", tree_.Path("plain.txt") + "/"}) {
    for (const std::string mask : masks) {
      SCOPED_TRACE(base + mask);
      const WholeReading whole = ReadWhole(fs, base, mask);
      const std::size_t slash = mask.rfind('/');
      const Listed expected_mask_pass =
          slash == std::string::npos
              ? InSystemOrder(base, mask)
              : InSystemOrder(base + mask.substr(0, slash + 1), mask.substr(slash + 1));
      EXPECT_EQ(whole.mask_pass, expected_mask_pass);
      EXPECT_EQ(whole.subfolder_pass, InSystemOrder(base, "*"));
      EXPECT_EQ(whole.parts, 1u);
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
    const int path_error =
        fs.OpenReadIn(kInvalidHandle, path, 0, EntryKind::kUnknown, &by_path, &size_by_path);
    const int folder_error =
        fs.OpenReadIn(reading.folder, path, base.size(), entry.kind, &in_folder, &size);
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
  ASSERT_EQ(fs.OpenReadIn(kInvalidHandle, tree_.Path("sub/inner.txt"), 0, EntryKind::kUnknown,
                          &file, &size),
            0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(fs.Close(file), 0);
  EXPECT_NE(fs.OpenReadIn(kInvalidHandle, tree_.Path("fifo"), 0, EntryKind::kUnknown, &file, &size),
            0);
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
  EXPECT_NE(fs.OpenReadIn(reading.folder, base + "soon_a_fifo", base.size(), reading.At(0).kind,
                          &file, &size),
            0);
  fs.CloseFolder(reading.folder);
}

// A folder of more entries than a reading holds: files, some matching
// the masks, among subfolders, some of them hidden.
class LargeFolderReadingTest : public ::testing::Test {
 protected:
  static constexpr int kFiles = static_cast<int>(FolderReading::kMaxEntries) + 700;
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      tree_.File("f" + std::to_string(i) + (i % 5 == 0 ? ".rs" : ".txt"), "");
      if (i % 40 == 0) tree_.Folder((i % 80 == 0 ? ".d" : "d") + std::to_string(i));
    }
    base_ = tree_.Root() + "/";
  }
  TempTree tree_;
  std::string base_;
};

TEST_F(LargeFolderReadingTest, PartsGiveTheWholeMaskPassThenTheWholeSubfolderPass) {
  FileSystem& fs = NativeFileSystem();
  for (const std::string mask : {"*", "*.rs", "d*", ""}) {
    SCOPED_TRACE(mask);
    const WholeReading whole = ReadWhole(fs, base_, mask);
    EXPECT_EQ(whole.system_error, 0);
    EXPECT_GE(whole.parts, 2u);
    EXPECT_LE(whole.largest_part, FolderReading::kMaxEntries);
    EXPECT_FALSE(whole.passes_mixed);
    EXPECT_EQ(whole.mask_pass, InSystemOrder(base_, mask));
    EXPECT_EQ(whole.subfolder_pass, InSystemOrder(base_, "*"));
  }
}

TEST_F(LargeFolderReadingTest, AReadingInPartsOpensItsEntriesByPath) {
  FileSystem& fs = NativeFileSystem();
  FolderReading reading;
  fs.ReadFolder(base_, "*.rs", &reading);
  ASSERT_FALSE(reading.complete);
  EXPECT_EQ(reading.folder, kInvalidHandle);
  ASSERT_GT(reading.Size(), 0u);
  const FolderReading::Entry& entry = reading.At(0);
  FileHandle file;
  std::uint64_t size;
  ASSERT_EQ(fs.OpenReadIn(reading.folder, base_ + std::string(reading.Name(entry)), base_.size(),
                          entry.kind, &file, &size),
            0);
  EXPECT_EQ(fs.Close(file), 0);
}

TEST_F(LargeFolderReadingTest, AReadingGivenUpHalfwayLeavesNoDescriptorOpen) {
  FileSystem& fs = NativeFileSystem();
  const int before = OpenDescriptors();
  {
    FolderReading reading;
    fs.ReadFolder(base_, "*", &reading);
    ASSERT_FALSE(reading.complete);
    fs.ReadFolderOn(&reading);
    EXPECT_GT(OpenDescriptors(), before);  // the folder is held for the parts to come
  }
  EXPECT_EQ(OpenDescriptors(), before);
  // Clear lets go too, and a reading read to its end holds nothing.
  FolderReading reading;
  fs.ReadFolder(base_, "*.rs", &reading);
  ASSERT_FALSE(reading.complete);
  reading.Clear();
  EXPECT_EQ(OpenDescriptors(), before);
  fs.ReadFolder(base_, "*.rs", &reading);
  while (!reading.complete) fs.ReadFolderOn(&reading);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace kw::platform
