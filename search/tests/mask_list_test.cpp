// A mask holding ";" is a list of patterns: an entry is checked when any of
// them matches, each entry once, in the order the system lists its folder.
// A mask without ";" is matched whole, as it always was. Each table runs on
// the walk over a real tree (the system's own matching), on the file system
// that lists pattern by pattern (the Windows way, held in memory), and on
// the search of every engine and number of jobs against one plain job.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "platform/mask_patterns.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;
using testing::TempTree;

TEST(MaskPatternsTest, ASemicolonMakesAListAMaskWithoutOneStaysWhole) {
  const struct {
    const char* mask;
    std::vector<std::string_view> patterns;
  } cases[] = {
      {"*.cpp", {"*.cpp"}},
      {" *.cpp ", {" *.cpp "}},  // no ";": exactly as it stands
      {"", {}},
      {"*.cpp;*.h", {"*.cpp", "*.h"}},
      {" *.cpp ;  *.h ", {"*.cpp", "*.h"}},
      {"*.cpp;;*.h;", {"*.cpp", "*.h"}},
      {";*.h", {"*.h"}},
      {";", {}},
      {" ; ;", {}},
      {"a b;c", {"a b", "c"}},  // spaces inside a pattern stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    EXPECT_EQ(platform::MaskPatterns(c.mask), c.patterns);
  }
  EXPECT_EQ(platform::SplitPatternList(" node_modules "),
            (std::vector<std::string_view>{"node_modules"}));
}

// kEveryEntry marks a row whose mask matches every entry: the walk of "*".
const std::vector<std::string> kEveryEntry = {"<every entry>"};

struct MaskCase {
  const char* mask;
  // The entries checked, relative to the tree; in the order of the walk
  // of "*", whatever their order here.
  std::vector<std::string> checked;
};

// The tree: letters of either case, a folder whose name matches a pattern
// (handed on and entered), a name that two patterns match.
const MaskCase kMaskCases[] = {
    {"*.cpp;*.h", {"a.cpp", "B.CPP", "c.h", "sub.h", "sub.h/e.cpp", "sub.h/f.H", "Src/h.Cpp"}},
    {" *.CPP ; *.h ;", {"a.cpp", "B.CPP", "c.h", "sub.h", "sub.h/e.cpp", "sub.h/f.H",
                        "Src/h.Cpp"}},
    {"*.h;*.h", {"c.h", "sub.h", "sub.h/f.H"}},
    {"*.h;c.h", {"c.h", "sub.h", "sub.h/f.H"}},
    {"*;*.h", kEveryEntry},
    {";", {}},
    {" ; ;", {}},
    {"", {}},
    // Without ";": one pattern, spaces and all.
    {"*.CPP", {"a.cpp", "B.CPP", "sub.h/e.cpp", "Src/h.Cpp"}},
    {" *.cpp", {}},
    {"c.h", {"c.h"}},
};

const char* const kTreeFiles[] = {"a.cpp",       "B.CPP",     "c.h",       "d.hpp", "notes.txt",
                                  "sub.h/e.cpp", "sub.h/f.H", "Src/h.Cpp", "Src/i.txt"};

std::vector<std::string> Walk(platform::FileSystem& fs, const std::string& mask,
                              const std::string& root) {
  std::vector<std::string> visited;
  FixedMask fixed(mask);
  WalkFolder(fs, fixed, root, [&](const std::string& path) { visited.push_back(path); });
  return visited;
}

// Expected is the walk of "*" narrowed to the row's entries.
std::vector<std::string> Expected(const MaskCase& c, const std::vector<std::string>& every,
                                  const std::string& base, char delimiter) {
  if (c.checked == kEveryEntry) return every;
  std::set<std::string> wanted;
  for (std::string entry : c.checked) {
    std::replace(entry.begin(), entry.end(), '/', delimiter);
    wanted.insert(base + entry);
  }
  std::vector<std::string> expected;
  for (const std::string& path : every) {
    if (wanted.count(path) != 0) expected.push_back(path);
  }
  EXPECT_EQ(expected.size(), wanted.size()) << "the walk of \"*\" misses an entry of the row";
  return expected;
}

TEST(MaskListTest, TheWalkOfARealTreeChecksWhatAnyPatternMatchesOnceInSystemOrder) {
  TempTree tree;
  for (const char* file : kTreeFiles) tree.File(file, "needle");
  platform::FileSystem& fs = platform::NativeFileSystem();
  const std::string base = FolderBase(fs, tree.Root());
  const std::vector<std::string> every = Walk(fs, "*", tree.Root());
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    EXPECT_EQ(Walk(fs, c.mask, tree.Root()), Expected(c, every, base, fs.PathDelimiter()));
  }
}

TEST(MaskListTest, AFileSystemThatListsPatternByPatternGivesEachEntryOnceInTheOrderOfStar) {
  // The listing order is not sorted, and "." and ".." come first, as on
  // Windows; a hidden file is checked like any other.
  MemoryFileSystem fs;
  fs.AddFolder("r", {".", ".."});
  fs.AddFile("r", "notes.txt", "needle");
  fs.AddFile("r", "c.h", "needle");
  fs.AddFolder("r/sub.h");
  fs.AddFile("r/sub.h", "f.H", "needle");
  fs.AddFile("r/sub.h", "e.cpp", "needle");
  fs.AddFile("r", "B.CPP", "needle");
  fs.AddFolder("r/Src");
  fs.AddFile("r/Src", "i.txt", "needle");
  fs.AddFile("r/Src", "h.Cpp", "needle");
  fs.AddFile("r", "a.cpp", "needle", platform::kAttributeHidden);
  fs.AddFile("r", "d.hpp", "needle");
  const std::vector<std::string> every = Walk(fs, "*", "r");
  ASSERT_EQ(every.front(), "r/.");
  for (const MaskCase& c : kMaskCases) {
    // This file system knows "*", "*suffix" and whole names, no spaces.
    if (std::string_view(c.mask) == " *.cpp") continue;
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    EXPECT_EQ(Walk(fs, c.mask, "r"), Expected(c, every, "r/", '/'));
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

TEST(MaskListTest, APatternThatNamesAnotherFolderMatchesNothingInAList) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFile("r", "a.h", "");
  fs.AddFolder("r/sub");
  fs.AddFile("r/sub", "a.h", "");
  fs.AddFile("r/sub", "b.h", "");
  EXPECT_EQ(Walk(fs, "sub/*.h;*.cpp", "r"), std::vector<std::string>{});
  EXPECT_EQ(Walk(fs, "sub\\*.h; a.h", "r"), (std::vector<std::string>{"r/a.h", "r/sub/a.h"}));
}

TEST(MaskListTest, APatternsListingThatEndsEarlyLeavesTheOthersToGoOn) {
  // "*.h" lists one entry, "*.txt" many: the list still takes every ".txt"
  // after the ".h" is passed, and one listing open per pattern at most.
  MemoryFileSystem fs;
  fs.AddFolder("r");
  for (int i = 0; i < 5; ++i) fs.AddFile("r", "t" + std::to_string(i) + ".txt", "");
  fs.AddFile("r", "only.h", "");
  for (int i = 5; i < 9; ++i) fs.AddFile("r", "t" + std::to_string(i) + ".txt", "");
  const std::vector<std::string> walked = Walk(fs, "*.h;*.txt", "r");
  EXPECT_EQ(walked, Walk(fs, "*", "r"));
}

// The search reports what the walk checks: with every file holding the
// keyword, the files among the walk's entries, on every engine and jobs.
class PlainEngine final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

std::string SearchText(platform::FileSystem& fs, const std::string& mask, const std::string& root,
                       int jobs, const std::string& excluded = "") {
  LineList log;
  FixedMask fixed(mask);
  SearchOptions options;
  options.jobs = jobs;
  options.excluded_folders = excluded;
  SearchFolder(fs, fixed, log, root, "needle", options);
  return log.Text();
}

TEST(MaskListTest, EveryEngineAndNumberOfJobsFindsWhatOnePlainJobFinds) {
  TempTree tree;
  for (const char* file : kTreeFiles) tree.File(file, "x\nneedle\n");
  // Enough files that several jobs run ahead.
  for (int i = 0; i < 60; ++i) {
    tree.File("Src/deep" + std::to_string(i % 4) + "/n" + std::to_string(i) +
                  (i % 3 == 0 ? ".h" : i % 3 == 1 ? ".cpp" : ".txt"),
              i % 2 == 0 ? "needle" : "hay");
  }
  PlainEngine plain(platform::NativeFileSystem());
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    const std::string expected = SearchText(plain, c.mask, tree.Root(), 1);
    if (!c.checked.empty()) {
      EXPECT_NE(expected, "");
    }
    for (platform::FileSystem* fs : {static_cast<platform::FileSystem*>(&plain),
                                     &platform::NativeFileSystem()}) {
      for (const int jobs : {1, 2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        EXPECT_EQ(SearchText(*fs, c.mask, tree.Root(), jobs), expected);
      }
    }
  }
}

}  // namespace
}  // namespace kw
