#include "search/walk/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryFileSystem;
using testing::TempTree;

std::vector<std::string> Walk(platform::FileSystem& fs, const MaskSource& mask,
                              const std::string& folder) {
  std::vector<std::string> visited;
  WalkFolder(fs, mask, folder, [&](const std::string& path) { visited.push_back(path); });
  return visited;
}

// A mask source that counts how often it is asked, and can change between
// folders.
class CountingMask final : public MaskSource {
 public:
  explicit CountingMask(std::vector<std::string> masks) : masks_(std::move(masks)) {}
  std::string CurrentMask() const override {
    const std::string& mask = masks_[std::min(calls_, masks_.size() - 1)];
    ++calls_;
    return mask;
  }
  std::size_t calls() const { return calls_; }

 private:
  std::vector<std::string> masks_;
  mutable std::size_t calls_ = 0;
};

TEST(FolderBaseTest, TrailingDelimiterRules) {
  MemoryFileSystem windows_like('\\', "\\/");
  MemoryFileSystem posix('/', "/");
  const struct {
    std::string folder;
    std::string windows_base;
    std::string posix_base;
  } cases[] = {
      {"C:\\data", "C:\\data\\", "C:\\data/"},
      {"C:\\data\\", "C:\\data\\", "C:\\data\\/"},
      {"C:/data/", "C:/data/", "C:/data/"},
      {"C:", "C:\\", "C:/"},
      {"", "\\", "/"},
      {"/usr", "/usr\\", "/usr/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(FolderBase(windows_like, c.folder), c.windows_base);
    EXPECT_EQ(FolderBase(posix, c.folder), c.posix_base);
  }
}

TEST(WalkOrderTest, OwnMatchesFirstThenEachSubtreeInListingOrder) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFile("r", "z.rs", "");
  fs.AddFolder("r/b");
  fs.AddFile("r/b", "b1.rs", "");
  fs.AddFolder("r/b/deep");
  fs.AddFile("r/b/deep", "d.rs", "");
  fs.AddFile("r", "a.rs", "");
  fs.AddFile("r", "note.txt", "");
  fs.AddFolder("r/a");
  fs.AddFile("r/a", "a1.rs", "");
  fs.AddFile("r/b", "b2.rs", "");

  FixedMask mask("*.rs");
  EXPECT_EQ(Walk(fs, mask, "r"), (std::vector<std::string>{"r/z.rs", "r/a.rs", "r/b/b1.rs",
                                                          "r/b/b2.rs", "r/b/deep/d.rs",
                                                          "r/a/a1.rs"}));
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST(WalkOrderTest, MaskPassListsEverythingSubfolderPassSkipsHiddenAndSystem) {
  MemoryFileSystem fs;
  fs.AddFolder("r", {".", ".."});
  fs.AddFile("r", "hidden.txt", "", platform::kAttributeHidden);
  fs.AddFile("r", "system.txt", "", platform::kAttributeSystem);
  fs.AddFolder("r/hid", {}, platform::kAttributeHidden);
  fs.AddFile("r/hid", "inside.txt", "");
  fs.AddFolder("r/sys", {}, platform::kAttributeSystem);
  fs.AddFile("r/sys", "inside.txt", "");
  fs.AddFolder("r/ro", {}, 0x01);  // read-only: entered like any folder
  fs.AddFile("r/ro", "inside.txt", "");

  FixedMask mask("*");
  EXPECT_EQ(Walk(fs, mask, "r"),
            (std::vector<std::string>{"r/.", "r/..", "r/hidden.txt", "r/system.txt", "r/hid",
                                      "r/sys", "r/ro", "r/ro/inside.txt"}));
}

TEST(WalkOrderTest, SubfolderMatchingTheMaskIsHandedOnAndEntered) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFolder("r/src.rs");
  fs.AddFile("r/src.rs", "x.rs", "");
  FixedMask mask("*.rs");
  EXPECT_EQ(Walk(fs, mask, "r"), (std::vector<std::string>{"r/src.rs", "r/src.rs/x.rs"}));
}

TEST(WalkOrderTest, EmptyMaskHandsNothingOnButEntersEverySubfolder) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFile("r", "a", "");
  fs.AddFolder("r/s");
  fs.AddFolder("r/s/t");
  FixedMask mask("");
  EXPECT_TRUE(Walk(fs, mask, "r").empty());
  // The empty mask is not even listed.
  EXPECT_EQ(fs.Patterns(), (std::vector<std::string>{"r/*", "r/s/*", "r/s/t/*"}));
}

TEST(WalkOrderTest, MaskIsReadAfreshForEveryFolder) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFile("r", "a.rs", "");
  fs.AddFile("r", "a.txt", "");
  fs.AddFolder("r/s");
  fs.AddFile("r/s", "b.rs", "");
  fs.AddFile("r/s", "b.txt", "");
  CountingMask mask({"*.rs", "*.txt"});
  EXPECT_EQ(Walk(fs, mask, "r"), (std::vector<std::string>{"r/a.rs", "r/s/b.txt"}));
  EXPECT_EQ(mask.calls(), 2u);
}

TEST(WalkOrderTest, WindowsDelimitersStayAsTyped) {
  MemoryFileSystem fs('\\', "\\/");
  fs.AddFolder("C:/data");
  fs.AddFile("C:/data", "a.rs", "");
  fs.AddFolder("C:/data/sub");
  fs.AddFile("C:/data/sub", "b.rs", "");
  FixedMask mask("*.rs");
  // The subfolder is reached as "C:/data/sub", and its base gets a "\".
  EXPECT_EQ(Walk(fs, mask, "C:/data/"),
            (std::vector<std::string>{"C:/data/a.rs", "C:/data/sub\\b.rs"}));
  EXPECT_EQ(fs.Patterns(), (std::vector<std::string>{"C:/data/*.rs", "C:/data/*",
                                                     "C:/data/sub\\*.rs", "C:/data/sub\\*"}));
}

TEST(WalkOrderTest, AnExceptionEndsTheWalkAndClosesEveryListing) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFolder("r/s");
  fs.AddFolder("r/s/t");
  fs.AddFile("r/s/t", "boom", "");
  fs.AddFile("r/s/t", "after", "");
  fs.AddFile("r", "never", "");  // listed after the subfolder, so its mask pass came first
  FixedMask mask("*");
  std::vector<std::string> visited;
  EXPECT_THROW(WalkFolder(fs, mask, "r",
                          [&](const std::string& path) {
                            visited.push_back(path);
                            if (path == "r/s/t/boom") throw std::runtime_error("boom");
                          }),
               std::runtime_error);
  EXPECT_EQ(visited, (std::vector<std::string>{"r/s", "r/never", "r/s/t", "r/s/t/boom"}));
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// Real trees: what the POSIX layer and the walk make of them together.

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(RealTreeWalkTest, HiddenFoldersAreNotEnteredHiddenFilesAreVisited) {
  if (testing::NativeIsWindows()) {
    GTEST_SKIP() << "a dot does not hide a name on Windows; the hidden attribute is tested in "
                    "platform/win32/tests/windows_search_test.cpp";
  }
  TempTree tree;
  tree.File("a.txt", "");
  tree.File(".hidden.txt", "");
  tree.File(".git/config.txt", "");
  tree.File("src/b.txt", "");
  FixedMask mask("*.txt");
  EXPECT_EQ(Sorted(Walk(platform::NativeFileSystem(), mask, tree.Root())),
            Sorted({tree.Path(".hidden.txt"), tree.Path("a.txt"), tree.Path("src/b.txt")}));
}

TEST(RealTreeWalkTest, HiddenStartFolderIsWalked) {
  TempTree tree;
  tree.File(".start/a.txt", "");
  FixedMask mask("*.txt");
  EXPECT_EQ(Walk(platform::NativeFileSystem(), mask, tree.Path(".start")),
            (std::vector<std::string>{tree.Path(".start/a.txt")}));
}

TEST(RealTreeWalkTest, DotEntriesAreHandedOnWithTheStarMask) {
  TempTree tree;
  tree.Folder("empty");
  FixedMask mask("*");
  EXPECT_EQ(Sorted(Walk(platform::NativeFileSystem(), mask, tree.Path("empty"))),
            Sorted({tree.Path("empty/."), tree.Path("empty/..")}));
}

TEST(RealTreeWalkTest, TrailingSlashGivesTheSamePaths) {
  TempTree tree;
  tree.File("a.rs", "");
  tree.File("sub/b.rs", "");
  FixedMask mask("*.rs");
  // The system's own delimiter: "/" on POSIX, "\" on Windows (where a
  // typed "/" stays in the paths handed on, see windows_search_test.cpp).
  const char delimiter = platform::NativeFileSystem().PathDelimiter();
  EXPECT_EQ(Sorted(Walk(platform::NativeFileSystem(), mask, tree.Root())),
            Sorted(Walk(platform::NativeFileSystem(), mask, tree.Root() + delimiter)));
}

TEST(RealTreeWalkTest, MissingStartAndFileAsStartGiveNothing) {
  TempTree tree;
  tree.File("file.txt", "");
  FixedMask mask("*");
  EXPECT_TRUE(Walk(platform::NativeFileSystem(), mask, tree.Path("missing")).empty());
  EXPECT_TRUE(Walk(platform::NativeFileSystem(), mask, tree.Path("file.txt")).empty());
}

TEST(RealTreeWalkTest, LinksToFoldersAreEnteredButCyclesOnlyOnce) {
  if (!testing::HasFifosAndLinks()) GTEST_SKIP() << "no links to make on this system";
  TempTree tree;
  tree.File("a/f.txt", "");
  tree.File("target/t.txt", "");
  tree.Link("a/to_target", "../target");
  tree.Link("a/up", "..");         // back to the start folder
  tree.Link("a/self", ".");        // to itself
  tree.Link("a/up2", "../a");      // a second way back up
  tree.Link("loop1", "loop2");     // links to each other: lead nowhere
  tree.Link("loop2", "loop1");
  FixedMask mask("*.txt");
  const auto visited = Sorted(Walk(platform::NativeFileSystem(), mask, tree.Root()));
  // target/ is reached twice: once by its own name, once through the link,
  // which is not a cycle.
  EXPECT_EQ(visited, Sorted({tree.Path("a/f.txt"), tree.Path("a/to_target/t.txt"),
                             tree.Path("target/t.txt")}));
}

// The search keeps the entries' folders open while their files wait for a
// thread; past the bound, entries come without one and open by path.
TEST(RealTreeWalkTest, OpenFoldersStayWithinTheBoundAndEveryEntryStillOpens) {
  TempTree tree;
  for (int i = 0; i < 8; ++i) tree.File("d" + std::to_string(i) + "/f.txt", "x");
  FaultyFileSystem fs;
  FixedMask mask("*.txt");
  std::vector<std::shared_ptr<const OpenFolder>> kept;  // as queued files keep them
  std::vector<platform::FileHandle> files;
  WalkFolderEntries(
      fs, mask, tree.Root(),
      [&](const WalkEntry& entry) {
        kept.push_back(entry.folder);
        EXPECT_LE(fs.OpenFolders(), 3);  // two kept, and the one being read
        platform::FileHandle file;
        std::uint64_t size;
        ASSERT_EQ(OpenEntry(fs, entry, &file, &size), 0) << entry.path;
        files.push_back(file);
      },
      2);
  ASSERT_EQ(kept.size(), 8u);
  // Windows lists each pass through the system's own mask matching and opens
  // files by their paths, so no folder stays open there.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), nullptr), testing::ForNativeOs(6, 8));
  for (platform::FileHandle file : files) EXPECT_EQ(fs.Close(file), 0);
  kept.clear();
  EXPECT_EQ(fs.OpenFolders(), 0);
}

}  // namespace
}  // namespace kw
