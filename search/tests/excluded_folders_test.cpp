// The folders a search leaves out: a ";" list of name patterns, matched to
// each subfolder's name at any depth as a mask's pattern is matched; the
// start folder is always searched. Each row runs on the walk and on the
// search of every engine and number of jobs (a folder too large for one
// reading included, which the search walks on its own), each against what
// the walk of the whole tree gives without those folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;
using testing::TempTree;

// Folders of the tree, each holding one file "f.txt" with the keyword.
const char* const kFolders[] = {
    "node_modules",          "node_modules/lib",  "src",          "src/node_modules",
    "src/app/node_modules",  "src/app",           "build",        "src/build",
    "src/builds",            "Build-x86",         "src/src",      "docs",
};

struct ExclusionCase {
  const char* excluded;
  // The folders left out: these and everything below them.
  std::vector<std::string> left_out;
};

const ExclusionCase kCases[] = {
    {"", {}},
    {" ; ;", {}},
    {"node_modules", {"node_modules", "src/node_modules", "src/app/node_modules"}},
    {"NODE_MODULES", {"node_modules", "src/node_modules", "src/app/node_modules"}},
    {" node_modules ; build ;",
     {"node_modules", "src/node_modules", "src/app/node_modules", "build", "src/build"}},
    {"build*", {"build", "src/build", "src/builds", "Build-x86"}},
    {"b?ild", {"build", "src/build"}},
    {"src", {"src"}},  // src/src goes with it
    {"*", {"node_modules", "src", "build", "Build-x86", "docs"}},
    {"app/node_modules", {}},  // a folder's name holds no delimiter
    {"f.txt", {}},             // files are not folders
};

bool UnderLeftOut(const std::string& relative, const std::vector<std::string>& left_out) {
  for (const std::string& folder : left_out) {
    if (relative.compare(0, folder.size() + 1, folder + "/") == 0) return true;
  }
  return false;
}

class ExcludedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("f.txt", "needle");
    for (const char* folder : kFolders) tree_.File(std::string(folder) + "/f.txt", "needle");
  }

  // Expected is the walk of the whole tree without the row's folders.
  std::vector<std::string> Expected(const ExclusionCase& c, const std::string& root) {
    platform::FileSystem& fs = platform::NativeFileSystem();
    const std::string base = FolderBase(fs, root);
    std::vector<std::string> expected;
    FixedMask mask("*.txt");
    WalkFolder(fs, mask, root, [&](const std::string& path) {
      std::string relative = path.substr(base.size());
      for (char& c : relative) {
        if (fs.IsPathDelimiter(c)) c = '/';
      }
      if (!UnderLeftOut(relative, c.left_out)) expected.push_back(path);
    });
    return expected;
  }

  TempTree tree_;
};

std::vector<std::string> Walk(platform::FileSystem& fs, const std::string& root,
                              const std::string& excluded) {
  std::vector<std::string> visited;
  FixedMask mask("*.txt");
  WalkFolder(
      fs, mask, root, [&](const std::string& path) { visited.push_back(path); }, excluded);
  return visited;
}

class PlainEngine final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

std::vector<std::string> Search(platform::FileSystem& fs, const std::string& root,
                                const std::string& excluded, int jobs) {
  LineList log;
  FixedMask mask("*.txt");
  SearchOptions options;
  options.jobs = jobs;
  options.excluded_folders = excluded;
  SearchFolder(fs, mask, log, root, "needle", options);
  std::vector<std::string> found;
  for (int i = 0; i < log.Count(); ++i) found.push_back(log.Line(i));
  return found;
}

TEST_F(ExcludedFoldersTest, TheWalkLeavesOutMatchingFoldersAtEveryDepth) {
  for (const ExclusionCase& c : kCases) {
    SCOPED_TRACE(std::string("excluded \"") + c.excluded + "\"");
    const std::vector<std::string> expected = Expected(c, tree_.Root());
    EXPECT_EQ(Walk(platform::NativeFileSystem(), tree_.Root(), c.excluded), expected);
  }
  // Every row's count, so that the rows cannot all pass by leaving nothing out.
  EXPECT_EQ(Expected(kCases[0], tree_.Root()).size(), std::size(kFolders) + 1);
  EXPECT_EQ(Expected(kCases[2], tree_.Root()).size(), std::size(kFolders) + 1 - 4);
}

TEST_F(ExcludedFoldersTest, EveryEngineAndNumberOfJobsLeavesOutTheSameFolders) {
  PlainEngine plain(platform::NativeFileSystem());
  for (const ExclusionCase& c : kCases) {
    SCOPED_TRACE(std::string("excluded \"") + c.excluded + "\"");
    const std::vector<std::string> expected = Expected(c, tree_.Root());
    for (platform::FileSystem* fs : {static_cast<platform::FileSystem*>(&plain),
                                     &platform::NativeFileSystem()}) {
      for (const int jobs : {1, 2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        EXPECT_EQ(Search(*fs, tree_.Root(), c.excluded, jobs), expected);
      }
    }
  }
}

TEST_F(ExcludedFoldersTest, TheStartFolderIsSearchedEvenWhenItsNameIsLeftOut) {
  platform::FileSystem& fs = platform::NativeFileSystem();
  const std::string start = tree_.Path("src");
  const std::vector<std::string> walked = Walk(fs, start, "src");
  // src's own file and those of the five folders below it but src/src.
  ASSERT_EQ(walked.size(), 6u);
  EXPECT_EQ(walked.front(), FolderBase(fs, start) + "f.txt");
  const std::string nested = FolderBase(fs, start) + "src";
  for (const std::string& path : walked) EXPECT_NE(path.rfind(nested, 0), 0u) << path;
  EXPECT_EQ(Search(fs, start, "src", 2), walked);
}

TEST(ExcludedFoldersWideTest, AFolderTooLargeForOneReadingLeavesOutTheSame) {
  // More entries than one reading holds: the search walks that folder on
  // its own (its subfolders included).
  TempTree tree;
  tree.File("wide/keep/f.txt", "needle");
  tree.File("wide/node_modules/f.txt", "needle");
  tree.File("wide/keep/node_modules/f.txt", "needle");
  for (std::size_t i = 0; i <= platform::FolderReading::kMaxEntries; ++i) {
    tree.File("wide/w" + std::to_string(i) + ".dat", "");
  }
  const std::vector<std::string> expected = {
      FolderBase(platform::NativeFileSystem(), tree.Path("wide/keep")) + "f.txt"};
  PlainEngine plain(platform::NativeFileSystem());
  for (platform::FileSystem* fs :
       {static_cast<platform::FileSystem*>(&plain), &platform::NativeFileSystem()}) {
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      EXPECT_EQ(Search(*fs, tree.Root(), "node_modules", jobs), expected);
    }
  }
}

TEST(ExcludedFoldersMemoryTest, HiddenAndLeftOutFoldersAreBothPassedOver) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFolder("r/hid", {}, platform::kAttributeHidden);
  fs.AddFile("r/hid", "a.txt", "");
  fs.AddFolder("r/out");
  fs.AddFile("r/out", "a.txt", "");
  fs.AddFolder("r/in");
  fs.AddFile("r/in", "a.txt", "");
  EXPECT_EQ(Walk(fs, "r", "out"), (std::vector<std::string>{"r/in/a.txt"}));
  EXPECT_EQ(Walk(fs, "r", ""), (std::vector<std::string>{"r/out/a.txt", "r/in/a.txt"}));
}

}  // namespace
}  // namespace kw
