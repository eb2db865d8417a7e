#include "app/window/responsive_file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/results_log.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/open_by_path.h"

namespace kw {
namespace {

using std::chrono::milliseconds;
using testing::MemoryFileSystem;
using testing::OpenByPath;
using Clock = ResponsiveFileSystem::Clock;


// A fake clock that the test moves, and a count of keep_alive calls.
class ResponsiveFileSystemTest : public ::testing::Test {
 protected:
  ResponsiveFileSystemTest() {
    inner_.AddFolder("/data");
    inner_.AddFile("/data", "a.rs", "fn main() {}\n");
    inner_.AddFolder("/data/sub");
    inner_.AddFile("/data/sub", "b.rs", "fn main() {}\n");
  }

  ResponsiveFileSystem Make(milliseconds interval) {
    return ResponsiveFileSystem(inner_, interval, [this] { ++keep_alives_; },
                                [this] { return now_; });
  }

  MemoryFileSystem inner_;
  Clock::time_point now_{};
  int keep_alives_ = 0;
};

TEST_F(ResponsiveFileSystemTest, KeepsAliveOnceTheIntervalHasPassed) {
  struct Step {
    int at_ms;  // when the call is made, counted from construction
    int keep_alives_after;
  };
  const std::vector<Step> steps = {{0, 0}, {10, 0}, {49, 0}, {50, 1}, {60, 1}, {99, 1},
                                   {100, 2}, {400, 3}, {420, 3}, {450, 4}};
  ResponsiveFileSystem fs = Make(milliseconds(50));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_ms);
    now_ = Clock::time_point(milliseconds(step.at_ms));
    platform::FileHandle file = platform::kInvalidHandle;
    ASSERT_EQ(OpenByPath(fs, "/data/a.rs", &file), 0);
    fs.Close(file);
    EXPECT_EQ(keep_alives_, step.keep_alives_after);
  }
}

TEST_F(ResponsiveFileSystemTest, OnlyTheWindowsThreadKeepsAlive) {
  // A search on several threads reads files on worker threads; keep_alive
  // touches the window and must stay on the thread that made the object.
  ResponsiveFileSystem fs = Make(milliseconds(50));
  now_ = Clock::time_point(milliseconds(500));
  std::thread worker([&] {
    platform::FileHandle file = platform::kInvalidHandle;
    ASSERT_EQ(OpenByPath(fs, "/data/a.rs", &file), 0);
    char buffer[8];
    std::size_t count = 0;
    fs.Read(file, buffer, sizeof buffer, &count);
    fs.Close(file);
  });
  worker.join();
  EXPECT_EQ(keep_alives_, 0);
  fs.KeepAliveIfDue();
  EXPECT_EQ(keep_alives_, 1);
}

// AddManyFiles fills /data/many with more files than one reading holds.
void AddManyFiles(MemoryFileSystem& fs) {
  fs.AddFolder("/data/many");
  for (std::size_t i = 0; i <= platform::FolderReading::kMaxEntries; ++i) {
    fs.AddFile("/data/many", "f" + std::to_string(i) + ".rs", "");
  }
}

TEST_F(ResponsiveFileSystemTest, ClosingNeverKeepsAlive) {
  AddManyFiles(inner_);
  ResponsiveFileSystem fs = Make(milliseconds(50));
  platform::FileHandle file = platform::kInvalidHandle;
  ASSERT_EQ(OpenByPath(fs, "/data/a.rs", &file), 0);
  auto reading = std::make_unique<platform::FolderReading>();
  fs.ReadFolder("/data/many/", "*", reading.get());
  ASSERT_FALSE(reading->complete);  // a reading that still holds its listing
  now_ += std::chrono::seconds(10);
  fs.Close(file);
  fs.CloseFolder(reading->folder);
  reading.reset();
  EXPECT_EQ(inner_.OpenHandles(), 0);
  EXPECT_EQ(keep_alives_, 0);
}

TEST_F(ResponsiveFileSystemTest, EachPartOfAReadingKeepsAlive) {
  AddManyFiles(inner_);
  ResponsiveFileSystem fs = Make(milliseconds(50));
  platform::FolderReading reading;
  fs.ReadFolder("/data/many/", "*.rs", &reading);
  EXPECT_EQ(keep_alives_, 0);
  int parts = 1;
  while (!reading.complete) {
    now_ += milliseconds(50);
    fs.ReadFolderOn(&reading);
    ++parts;
    EXPECT_EQ(keep_alives_, parts - 1);
  }
  EXPECT_GE(parts, 3);  // the mask pass and the subfolder pass are each larger than a part
}

TEST_F(ResponsiveFileSystemTest, ASearchThroughItFindsWhatItFindsWithout) {
  LineList direct;
  SearchFolder(inner_, FixedMask("*.rs"), direct, "/data", "fn main");

  ResponsiveFileSystem fs = Make(milliseconds(0));
  LineList through;
  SearchFolder(fs, FixedMask("*.rs"), through, "/data", "fn main");
  EXPECT_EQ(through.Text(), direct.Text());
  EXPECT_EQ(through.Text(), "/data/a.rs\r\n/data/sub/b.rs\r\n");
  EXPECT_GT(keep_alives_, 0);
  EXPECT_EQ(inner_.OpenHandles(), 0);
}

}  // namespace
}  // namespace kw
