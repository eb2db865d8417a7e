// One folder of 200,000 files. The search lists and opens them all and
// finds the few that hold the keyword; its memory does not grow with the
// number of entries (a folder too large to hold is read in parts instead).
// The names are long (120 bytes), so that a walk that kept them (200,000 x
// 120 bytes, 24 MB before any overhead) would show plainly in the child's
// peak resident size. And a folder read in parts is walked in the order of
// its listing, as any other.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "platform/file_system.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "tests/hostile/child_with_deadline.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/system_order.h"
#include "tests/support/temp_tree.h"
#include "tests/support/whole_reading.h"

namespace kw {
namespace {

using testing::kBoundedTime;
using testing::MemoryFileSystem;
using testing::RunInChild;
using testing::TempTree;

constexpr int kFiles = 200'000;
constexpr int kEveryHit = 20'000;
// Peak growth allowed over the whole search. Far below what keeping the
// names would take; room for the scanner's buffer and the sanitizers' own
// bookkeeping.
constexpr long kGrowthLimitKiB = 12 * 1024;

std::string NameOf(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", i);
  return std::string(110, 'n') + number + ".txt";
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Counts the appended paths and keeps them only if they are hits.
class CountingSink final : public LineSink {
 public:
  void Append(std::string_view line) override { paths.emplace_back(line); }
  std::vector<std::string> paths;
};

TEST(HostileWideFolderTest, TwoHundredThousandFilesInOneFolderWithFlatMemory) {
  TempTree tree;
  tree.Folder("wide");
  std::vector<std::string> expected;
  {
    const int folder = open(tree.Path("wide").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = NameOf(i);
      const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << name;
      if (i % kEveryHit == 0) {
        ASSERT_EQ(write(fd, "needle\n", 7), 7);
        expected.push_back(tree.Path("wide/") + name);
      }
      close(fd);
    }
    close(folder);
  }

  // In a child: its peak resident size starts from the size at the fork,
  // not from whatever the test runner reached before.
  const auto child = RunInChild(
      [&](int out) {
        // Warm up: one search of a small folder sets up everything that is
        // made once (the scanner's buffer, the sanitizers' pools).
        CountingSink warm_up;
        FixedMask mask("*");
        SearchFolder(platform::NativeFileSystem(), mask, warm_up, tree.Root() + "/missing",
                     "needle");
        const long before = PeakResidentKiB();
        CountingSink sink;
        try {
          SearchFolder(platform::NativeFileSystem(), mask, sink, tree.Path("wide"), "needle");
        } catch (const Exception&) {
          return 3;
        }
        const long growth = PeakResidentKiB() - before;
        std::string report = std::to_string(growth) + "\n";
        for (const std::string& path : sink.paths) report += path + "\n";
        return write(out, report.data(), report.size()) == static_cast<ssize_t>(report.size())
                   ? 0
                   : 4;
      },
      kBoundedTime);
  ASSERT_TRUE(child.finished);
  ASSERT_EQ(child.exit_code, 0);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = child.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(child.out.substr(start, end - start));
  }
  ASSERT_FALSE(lines.empty());
  const long growth_kib = std::stol(lines[0]);
  std::vector<std::string> found(lines.begin() + 1, lines.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  RecordProperty("peak_growth_kib", static_cast<int>(growth_kib));
  EXPECT_LT(growth_kib, kGrowthLimitKiB) << "the search's memory grew with the folder";
}

// A folder with more entries than one reading of it holds is walked in the
// same order as any other: its own matching entries in listing order, then
// each subfolder's subtree, with the mask read once for the folder.
TEST(HostileWideFolderTest, AFolderTooLargeForOneReadingKeepsTheWalkOrder) {
  class CountingMask final : public MaskSource {
   public:
    std::string CurrentMask() const override {
      ++calls;
      return "*.rs";
    }
    mutable int calls = 0;
  } mask;
  MemoryFileSystem fs;
  fs.AddFolder("r");
  std::vector<std::string> expected_own;
  const int entries = static_cast<int>(platform::FolderReading::kMaxEntries) + 1000;
  for (int i = 0; i < entries; ++i) {
    const std::string name = "f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".rs");
    fs.AddFile("r", name, "");
    if (i % 3 != 0) expected_own.push_back("r/" + name);
    if (i == 10) fs.AddFolder("r/early");  // listed among the files
    if (i == entries - 10) fs.AddFolder("r/late");
  }
  fs.AddFile("r/early", "e.rs", "");
  fs.AddFile("r/late", "l.rs", "");

  // Read on its own, the folder gives its parts as a reading in parts
  // must: the whole mask pass, then the whole subfolder pass.
  const testing::WholeReading read = testing::ReadWhole(fs, "r/", "*.rs");
  EXPECT_LE(read.largest_part, platform::FolderReading::kMaxEntries);
  EXPECT_GE(read.parts, 2u);
  EXPECT_FALSE(read.passes_mixed);
  std::vector<std::string> mask_pass;
  for (const std::string& name : testing::NamesOf(read.mask_pass)) mask_pass.push_back("r/" + name);
  EXPECT_EQ(mask_pass, expected_own);
  EXPECT_EQ(read.subfolder_pass.size(), static_cast<std::size_t>(entries) + 2);
  EXPECT_EQ(fs.OpenHandles(), 0);

  std::vector<std::string> visited;
  WalkFolder(fs, mask, "r", [&](const std::string& path) { visited.push_back(path); });
  std::vector<std::string> expected = expected_own;
  expected.push_back("r/early/e.rs");
  expected.push_back("r/late/l.rs");
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(mask.calls, 3);
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// The same on the system's own folders: the walk hands on the mask pass in
// the order the system lists the folder, then walks each subfolder in that
// order, and leaves no descriptor open.
TEST(HostileWideFolderTest, AFolderReadInPartsIsWalkedInTheSystemsListingOrder) {
  TempTree tree;
  const int files = static_cast<int>(platform::FolderReading::kMaxEntries) + 500;
  for (int i = 0; i < files; ++i) {
    tree.File("f" + std::to_string(i) + (i % 4 == 0 ? ".rs" : ".txt"), "");
    if (i % 100 == 0) tree.File((i % 300 == 0 ? ".d" : "d") + std::to_string(i) + "/in.rs", "");
  }
  const std::string base = tree.Root() + "/";
  std::vector<std::string> expected;
  for (const auto& [name, attributes] : testing::InSystemOrder(base, "*.rs")) {
    expected.push_back(base + name);
  }
  for (const auto& [name, attributes] : testing::InSystemOrder(base, "*")) {
    if ((attributes & platform::kAttributeDirectory) == 0) continue;
    if ((attributes & platform::kAttributeHidden) != 0 || name == "." || name == "..") continue;
    expected.push_back(base + name + "/in.rs");
  }
  const int descriptors_before = testing::OpenDescriptors();
  FixedMask mask("*.rs");
  std::vector<std::string> visited;
  WalkFolder(platform::NativeFileSystem(), mask, tree.Root(),
             [&](const std::string& path) { visited.push_back(path); });
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(testing::OpenDescriptors(), descriptors_before);

  // A walk given up in the first part leaves nothing open either.
  struct GivenUp {};
  EXPECT_THROW(WalkFolder(platform::NativeFileSystem(), mask, tree.Root(),
                          [](const std::string&) { throw GivenUp{}; }),
               GivenUp);
  EXPECT_EQ(testing::OpenDescriptors(), descriptors_before);
}

}  // namespace
}  // namespace kw
