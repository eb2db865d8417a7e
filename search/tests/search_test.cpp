#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryFileSystem;
using testing::TempTree;

// One job per processor the process may use, up to where more jobs stop
// paying: not one per processor of a machine of 15 or 64.
TEST(DefaultJobsTest, OnePerUsableProcessorUpToTheMost) {
  EXPECT_GE(DefaultJobs(), 1);
  EXPECT_LE(DefaultJobs(), kMostDefaultJobs);
  EXPECT_EQ(DefaultJobs(), std::min(platform::UsableProcessors(), kMostDefaultJobs));
  EXPECT_EQ(SearchOptions::Default().jobs, DefaultJobs());
}

// SearchOne searches the one entry `name` of `folder` (the mask names it),
// on one job and on three.
SearchEnd SearchOne(platform::FileSystem& fs, LineSink& log, const std::string& folder,
                    const std::string& name, const std::string& keyword, int jobs) {
  FixedMask mask(name);
  SearchOptions options;
  options.jobs = jobs;
  return SearchFolder(fs, mask, log, folder, keyword, options);
}

TEST(SearchOneFileTest, ListsTheFileOnceAtItsFirstMatchingLine) {
  TempTree tree;
  tree.File("three.txt", "main\nmain\nmain\n");
  for (int jobs : {1, 3}) {
    LineList log;
    SearchOne(platform::NativeFileSystem(), log, tree.Root(), "three.txt", "main", jobs);
    EXPECT_EQ(log.Text(), tree.Path("three.txt") + "\r\n");
  }
}

TEST(SearchOneFileTest, WhatCannotBeOpenedIsPassedOverInSilence) {
  TempTree tree;
  tree.Folder("folder");
  const struct {
    std::string folder;
    const char* name;
  } cases[] = {
      {tree.Root(), "missing"},
      {tree.Root(), "folder"},  // a subfolder that the mask names
      {tree.Path("folder"), "."},
      {tree.Path("folder"), ".."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int jobs : {1, 3}) {
      LineList log;
      EXPECT_NO_THROW(SearchOne(platform::NativeFileSystem(), log, c.folder, c.name, "x", jobs));
      EXPECT_EQ(log.Count(), 0);
    }
  }
}

TEST(SearchOneFileTest, ReadFailureRaisesWithTheMappedCodeAndClosesTheFile) {
  TempTree tree;
  tree.File("locked.txt", "main");
  // Windows codes: 31 general failure, 33 lock violation, 5 access denied.
  const struct {
    int posix_error;
    int windows_error;
    int io_code;
    const char* message;
  } cases[] = {
      {EIO, 31, 162, "Unknown Run-Time error : 162"},
      {EAGAIN, 33, 33, "Unknown Run-Time error : 033"},
      {EACCES, 5, 5, "Access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (int jobs : {1, 3}) {
      FaultyFileSystem fs;
      fs.FailReadOf(tree.Path("locked.txt"), testing::ForNativeOs(c.posix_error, c.windows_error));
      LineList log;
      try {
        SearchOne(fs, log, tree.Root(), "locked.txt", "main", jobs);
        FAIL() << "no exception";
      } catch (const EInOutError& error) {
        EXPECT_EQ(IoErrorNumber(error.ErrorCode()), c.io_code);
        EXPECT_EQ(error.Path(), tree.Path("locked.txt"));
        EXPECT_EQ(error.Message(), c.message);
      }
      EXPECT_EQ(fs.OpenFiles(), 0);
      EXPECT_EQ(log.Count(), 0);
    }
  }
}

TEST(SearchOneFileTest, CloseFailureAfterAHitListsTheFileThenRaises) {
  TempTree tree;
  tree.File("a.txt", "main");
  for (int jobs : {1, 3}) {
    FaultyFileSystem fs;
    fs.FailCloseOf(tree.Path("a.txt"), ENOSPC);
    LineList log;
    EXPECT_THROW(SearchOne(fs, log, tree.Root(), "a.txt", "main", jobs), EInOutError);
    EXPECT_EQ(log.Text(), tree.Path("a.txt") + "\r\n");
    EXPECT_EQ(fs.OpenFiles(), 0);
  }
}

TEST(SearchFolderTest, ReportsEachMatchInWalkOrder) {
  MemoryFileSystem fs;
  fs.AddFolder("r", {".", ".."});
  fs.AddFile("r", "hit.rs", "fn main() {}\n");
  fs.AddFile("r", "miss.rs", "fn other() {}\n");
  fs.AddFile("r", "hit.txt", "fn main\n");  // not in the mask
  fs.AddFolder("r/sub");
  fs.AddFile("r/sub", "deep.rs", "x\r\nfn main\r\n");
  fs.AddFile("r", "late.rs", "a\nb\nfn main");
  FixedMask mask("*.rs");
  LineList log;
  SearchFolder(fs, mask, log, "r", "fn main");
  EXPECT_EQ(log.Text(), "r/hit.rs\r\nr/late.rs\r\nr/sub/deep.rs\r\n");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST(SearchFolderTest, AReadFailureEndsTheWholeSearchAtThatFile) {
  MemoryFileSystem fs;
  fs.AddFolder("r");
  fs.AddFile("r", "before.txt", "key");
  fs.AddFolder("r/s");
  fs.AddFile("r/s", "also_before.txt", "key");
  fs.AddFile("r/s", "bad.txt", "key");
  fs.AddFile("r/s", "after.txt", "key");
  fs.AddFolder("r/t");
  fs.AddFile("r/t", "after.txt", "key");
  fs.FailReadOf("r/s/bad.txt", EIO);
  FixedMask mask("*");
  LineList log;
  EXPECT_THROW(SearchFolder(fs, mask, log, "r", "key"), EInOutError);
  EXPECT_EQ(log.Text(), "r/before.txt\r\nr/s/also_before.txt\r\n");
  EXPECT_EQ(fs.Opened().back(), "r/s/bad.txt");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// Locked lets the search's threads share a MemoryFileSystem: one call at a
// time, and none while the test changes the folders (`mutex`).
class Locked final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    std::lock_guard lock(mutex);
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  void ReadFolderOn(platform::FolderReading* reading) override {
    std::lock_guard lock(mutex);
    ForwardingFileSystem::ReadFolderOn(reading);
  }
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    std::lock_guard lock(mutex);
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    std::lock_guard lock(mutex);
    return ForwardingFileSystem::Read(file, buffer, size, bytes_read);
  }
  int Close(platform::FileHandle file) override {
    std::lock_guard lock(mutex);
    return ForwardingFileSystem::Close(file);
  }
  std::mutex mutex;
};

// A mask that changes while the search runs makes a folder be read again
// with the new mask; here files were added to that folder meanwhile, more
// than one reading holds, and every one of them is searched.
TEST(SearchFolderTest, AMaskChangedDuringTheSearchReadsAGrownFolderToItsEnd) {
  const std::size_t added = platform::FolderReading::kMaxEntries + 300;
  // The second folder's mask is asked for once that folder is listed.
  class GrowingFolderMask final : public MaskSource {
   public:
    GrowingFolderMask(MemoryFileSystem& fs, Locked& locked, std::size_t added)
        : fs_(fs), locked_(locked), added_(added) {}
    std::string CurrentMask() const override {
      if (++calls_ == 1) return "*.txt";
      if (calls_ == 2) {
        std::lock_guard lock(locked_.mutex);
        for (std::size_t i = 0; i < added_; ++i) {
          fs_.AddFile("r/s", "n" + std::to_string(i) + ".rs", i % 2 == 0 ? "needle" : "");
        }
      }
      return "*.rs";
    }

   private:
    MemoryFileSystem& fs_;
    Locked& locked_;
    const std::size_t added_;
    mutable int calls_ = 0;
  };
  std::vector<std::string> expected = {"r/a.txt"};
  for (std::size_t i = 0; i < added; i += 2) {
    expected.push_back("r/s/n" + std::to_string(i) + ".rs");
  }
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    MemoryFileSystem fs;
    fs.AddFolder("r");
    fs.AddFile("r", "a.txt", "needle");
    fs.AddFolder("r/s");
    Locked locked(fs);
    GrowingFolderMask mask(fs, locked, added);
    LineList log;
    SearchOptions options;
    options.jobs = jobs;
    SearchFolder(locked, mask, log, "r", "needle", options);
    std::vector<std::string> found;
    for (int i = 0; i < log.Count(); ++i) found.push_back(log.Line(i));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

TEST(SearchFolderTest, EmptyKeywordListsNothing) {
  TempTree tree;
  tree.File("a.txt", "anything");
  tree.File("b.txt", "");
  FixedMask mask("*");
  LineList log;
  SearchFolder(platform::NativeFileSystem(), mask, log, tree.Root(), "");
  EXPECT_EQ(log.Count(), 0);
}

TEST(SearchFolderTest, RealTreeWithFifoDeviceLinkAndLongLine) {
  TempTree tree;
  std::string long_line(1'000'000, 'x');
  long_line += "needle";
  tree.File("long.txt", long_line);
  tree.File("crlf.txt", "a\r\nneedle\r\n");
  tree.File("after_eof.txt", "abc\x1Aneedle");
  if (testing::HasFifosAndLinks()) {
    tree.Link("zero", "/dev/zero");
    ASSERT_TRUE(testing::MakeFifo(tree.Path("fifo")));
  }
  FaultyFileSystem fs;
  FixedMask mask("*");
  LineList log;
  const int descriptors_before = testing::OpenDescriptors();
  SearchFolder(fs, mask, log, tree.Root(), "needle");
  std::vector<std::string> found;
  for (int i = 0; i < log.Count(); ++i) found.push_back(log.Line(i));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{tree.Path("crlf.txt"), tree.Path("long.txt")}));
  EXPECT_EQ(fs.OpenFiles(), 0);
  EXPECT_EQ(fs.OpenFolders(), 0);
  EXPECT_EQ(testing::OpenDescriptors(), descriptors_before);
}

}  // namespace
}  // namespace kw
