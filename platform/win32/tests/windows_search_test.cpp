// The search on Windows, end to end on real trees: what the walk and the
// scan make of the system's attributes, delimiters, sharing and limits.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/file_system.h"
#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "search/walk/mask_source.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using kw::testing::FaultyFileSystem;
using kw::testing::TempTree;
using kw::platform::win32::WideFromUtf8;
using kw::platform::win32::testing::AddAttributes;
using kw::platform::win32::testing::OpenLikeAnotherProgram;
using kw::platform::win32::testing::UniqueHandle;
using kw::platform::win32::testing::WriteFileAt;

constexpr char kKeyword[] = "fn main";

std::vector<std::string> Lines(const LineList& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.Count(); ++i) lines.push_back(log.Line(i));
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Found lists, sorted, what a search of `folder` for kKeyword reports.
// The system decides the listing order, which differs between file
// systems, so only the walk's own order rules are tested elsewhere.
std::vector<std::string> Found(const std::string& folder, const std::string& mask = "*.rs") {
  FixedMask fixed_mask(mask);
  LineList log;
  SearchFolder(platform::NativeFileSystem(), fixed_mask, log, folder, kKeyword);
  return Sorted(Lines(log));
}

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TEST(WindowsSearch, HiddenAndSystemFoldersAreNotEnteredTheirLikeFilesAreScanned) {
  TempTree tree;
  for (const char* file : {"plain.rs", "hidden.rs", "system.rs", "hid/in.rs", "sys/in.rs",
                           "both/in.rs", "readonly/in.rs", "sub/in.rs", "sub/hidden.rs"}) {
    tree.File(file, kKeyword);
  }
  ASSERT_TRUE(AddAttributes(tree.Path("hidden.rs"), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(AddAttributes(tree.Path("system.rs"), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(AddAttributes(tree.Path("hid"), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(AddAttributes(tree.Path("sys"), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(AddAttributes(tree.Path("both"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(AddAttributes(tree.Path("readonly"), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(AddAttributes(tree.Path("sub/hidden.rs"), FILE_ATTRIBUTE_HIDDEN));

  EXPECT_EQ(Found(tree.Root()),
            Sorted({tree.Path("plain.rs"), tree.Path("hidden.rs"), tree.Path("system.rs"),
                    tree.Path("readonly/in.rs"), tree.Path("sub/in.rs"),
                    tree.Path("sub/hidden.rs")}));
}

TEST(WindowsSearch, HiddenSystemStartFolderIsSearched) {
  TempTree tree;
  tree.File("start/a.rs", kKeyword);
  tree.File("start/hid/b.rs", kKeyword);
  ASSERT_TRUE(AddAttributes(tree.Path("start"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(AddAttributes(tree.Path("start/hid"), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Found(tree.Path("start")), (std::vector<std::string>{tree.Path("start/a.rs")}));
}

TEST(WindowsSearch, DotAndDotDotAreHandedOnWithTheStarMaskAndYieldNothing) {
  TempTree tree;
  tree.File("a.txt", kKeyword);
  FixedMask star("*");
  std::vector<std::string> handed_on;
  WalkFolder(platform::NativeFileSystem(), star, tree.Root(),
             [&](const std::string& path) { handed_on.push_back(path); });
  EXPECT_EQ(Sorted(handed_on), Sorted({tree.Root() + "\\.", tree.Root() + "\\..",
                                       tree.Path("a.txt")}));

  FaultyFileSystem fs;  // counts what stays open
  LineList log;
  EXPECT_NO_THROW(SearchFolder(fs, star, log, tree.Root(), kKeyword));
  EXPECT_EQ(Lines(log), (std::vector<std::string>{tree.Path("a.txt")}));
  EXPECT_EQ(fs.Opened(), (std::vector<std::string>{tree.Path("a.txt")}));
  EXPECT_EQ(fs.OpenFiles(), 0);
  EXPECT_EQ(fs.OpenFolders(), 0);
}

TEST(WindowsSearch, DelimitersStayAsTypedAndBackslashIsAppended) {
  TempTree tree;
  tree.File("a.rs", kKeyword);
  tree.File("sub/b.rs", kKeyword);
  tree.File("数据/关键词.rs", kKeyword);
  const std::string root = tree.Root();          // C:\...\kwsearch-test-1234
  const std::string forward = WithForwardSlashes(root);  // C:/.../kwsearch-test-1234
  const struct {
    const char* label;
    std::string folder;
    std::vector<std::string> found;
  } cases[] = {
      {"backslashes", root,
       {root + "\\a.rs", root + "\\sub\\b.rs", root + "\\数据\\关键词.rs"}},
      {"trailing backslash: the same paths", root + "\\",
       {root + "\\a.rs", root + "\\sub\\b.rs", root + "\\数据\\关键词.rs"}},
      {"trailing slash: no backslash added, the next level adds one", forward + "/",
       {forward + "/a.rs", forward + "/sub\\b.rs", forward + "/数据\\关键词.rs"}},
      {"slashes without a trailing one", forward,
       {forward + "\\a.rs", forward + "\\sub\\b.rs", forward + "\\数据\\关键词.rs"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Found(row.folder), Sorted(row.found));
  }
}

TEST(WindowsSearch, MissingFolderOrAFileAsFolderYieldsNothing) {
  TempTree tree;
  tree.File("a.rs", kKeyword);
  EXPECT_TRUE(Found(tree.Path("missing")).empty());
  EXPECT_TRUE(Found(tree.Path("a.rs")).empty());
  EXPECT_TRUE(Found(tree.Root(), "").empty());
}

TEST(WindowsSearch, FileHeldOpenForWritingIsPassedOverInSilence) {
  TempTree tree;
  tree.File("busy.rs", kKeyword);
  tree.File("free.rs", kKeyword);
  const UniqueHandle writer = OpenLikeAnotherProgram(
      tree.Path("busy.rs"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer);
  EXPECT_EQ(Found(tree.Root()), (std::vector<std::string>{tree.Path("free.rs")}));
}

TEST(WindowsSearch, PathPastTheNameFieldIsPassedOverInSilence) {
  TempTree tree;
  tree.Folder("long");
  // Two names that bring the whole path to 255 and to 256 UTF-16 units.
  const std::string folder = tree.Path("long");
  const std::size_t folder_units = WideFromUtf8(folder).size() + 1;
  ASSERT_LT(folder_units + 2, 255u);
  const std::string fits = std::string(255 - folder_units - 3, 'f') + ".rs";
  const std::string too_long = std::string(256 - folder_units - 3, 't') + ".rs";
  ASSERT_TRUE(WriteFileAt(WideFromUtf8(folder + "\\" + fits), kKeyword));
  ASSERT_TRUE(WriteFileAt(WideFromUtf8(folder + "\\" + too_long), kKeyword));

  FaultyFileSystem fs;
  FixedMask mask("*.rs");
  LineList log;
  EXPECT_NO_THROW(SearchFolder(fs, mask, log, folder, kKeyword));
  EXPECT_EQ(Lines(log), (std::vector<std::string>{folder + "\\" + fits}));
  EXPECT_EQ(fs.OpenFiles(), 0);
}

TEST(WindowsSearch, ReadFailureEndsTheSearchWithItsMessage) {
  // Wine cannot make the system fail a read with a lock violation (33), so
  // the failure comes through the platform interface, as the system's own
  // code would.
  TempTree tree;
  for (const char* file : {"a.txt", "b.txt", "c.txt", "sub/d.txt", "sub/e.txt"}) {
    tree.File(file, kKeyword);
  }
  FaultyFileSystem fs;
  fs.FailReadOf(tree.Path("c.txt"), ERROR_LOCK_VIOLATION);
  FixedMask mask("*.txt");
  LineList log;
  try {
    SearchFolder(fs, mask, log, tree.Root(), kKeyword);
    FAIL() << "the search went on";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), IoError::kLockViolation);
    EXPECT_EQ(error.Message(), "Unknown Run-Time error : 033");
  }
  // The search stopped at c.txt: whatever it opened before is listed,
  // nothing was opened after it, and nothing stays open.
  std::vector<std::string> opened = fs.Opened();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), tree.Path("c.txt"));
  opened.pop_back();
  EXPECT_EQ(Lines(log), opened);
  EXPECT_EQ(fs.OpenFiles(), 0);
  EXPECT_EQ(fs.OpenFolders(), 0);
}

// A drive letter whose root the test may fill, such as one that "subst"
// made; under Wine the test script maps one to a scratch folder.
class WindowsDriveRootSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* drive = std::getenv("KW_TEST_DRIVE");
    if (drive == nullptr || std::string(drive).size() != 2 || drive[1] != ':') {
      GTEST_SKIP() << "set KW_TEST_DRIVE to a drive such as K: whose root the test may fill";
    }
    drive_ = drive;
    ASSERT_TRUE(WriteFileAt(WideFromUtf8(drive_ + "\\a.rs"), kKeyword));
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(drive_ + "\\sub").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteFileAt(WideFromUtf8(drive_ + "\\sub\\b.rs"), kKeyword));
    GetCurrentDirectoryW(MAX_PATH, previous_folder_);
  }
  void TearDown() override {
    if (drive_.empty()) return;
    SetCurrentDirectoryW(previous_folder_);
    DeleteFileW(WideFromUtf8(drive_ + "\\sub\\b.rs").c_str());
    RemoveDirectoryW(WideFromUtf8(drive_ + "\\sub").c_str());
    DeleteFileW(WideFromUtf8(drive_ + "\\a.rs").c_str());
  }

  std::string drive_;
  wchar_t previous_folder_[MAX_PATH] = {};
};

TEST_F(WindowsDriveRootSearch, BareDriveAndEmptyFolderSearchTheRoot) {
  // The current folder is K:\sub, yet "K:" searches the root of K:, and
  // the empty folder the root of the current drive.
  ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(drive_ + "\\sub").c_str()));
  EXPECT_EQ(Found(drive_), Sorted({drive_ + "\\a.rs", drive_ + "\\sub\\b.rs"}));
  EXPECT_EQ(Found(""), Sorted({"\\a.rs", "\\sub\\b.rs"}));
}

TEST_F(WindowsDriveRootSearch, DriveRootListsNoDotEntries) {
  FixedMask star("*");
  std::vector<std::string> handed_on;
  WalkFolder(platform::NativeFileSystem(), star, drive_,
             [&](const std::string& path) { handed_on.push_back(path); });
  // Only the root goes without "." and ".."; its subfolder has them.
  EXPECT_EQ(Sorted(handed_on), Sorted({drive_ + "\\a.rs", drive_ + "\\sub", drive_ + "\\sub\\.",
                                       drive_ + "\\sub\\..", drive_ + "\\sub\\b.rs"}));
}

}  // namespace
}  // namespace kw
