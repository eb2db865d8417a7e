#include "app/window/responsive_file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/results_log.h"
#include "search/mask_source.h"
#include "search/search.h"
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

TEST_F(ResponsiveFileSystemTest, ClosingNeverKeepsAlive) {
  ResponsiveFileSystem fs = Make(milliseconds(50));
  platform::FileHandle file = platform::kInvalidHandle;
  platform::FindHandle listing = platform::kInvalidHandle;
  platform::FindData entry;
  ASSERT_EQ(OpenByPath(fs, "/data/a.rs", &file), 0);
  ASSERT_EQ(fs.FindFirst("/data/*", &listing, &entry), 0);
  now_ += std::chrono::seconds(10);
  fs.Close(file);
  fs.FindClose(listing);
  EXPECT_EQ(keep_alives_, 0);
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
