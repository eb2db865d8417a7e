// ReserveHandles grows the process's table of descriptors before a search
// starts its threads, so that none of them waits for the table to grow
// while the others share it; it leaves nothing open and keeps to the limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "platform/posix/descriptor_limit.h"

namespace kw::platform {
namespace {

// TableSize is the room in the process's table of descriptors (the
// kernel's FDSize), or -1.
long TableSize() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

// LowestFree is the number the next descriptor gets.
int LowestFree() {
  const int fd = open("/", O_PATH | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

TEST(ReserveHandlesTest, GrowsTheTableBeyondWhatIsOpenAndLeavesNothingOpen) {
  posix::RaiseDescriptorLimit();
  const long before = TableSize();
  ASSERT_GT(before, 0);
  const int lowest = LowestFree();
  ASSERT_GE(lowest, 0);
  const int wanted = static_cast<int>(before) + 300;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= static_cast<rlim_t>(lowest + wanted)) {
    GTEST_SKIP() << "the descriptor limit leaves no room to grow into";
  }
  const long free = posix::FreeDescriptors();

  ReserveHandles(wanted);
  EXPECT_GT(TableSize(), static_cast<long>(lowest) + wanted);
  EXPECT_EQ(posix::FreeDescriptors(), free);
  EXPECT_EQ(LowestFree(), lowest);
  // The room is there already: a second call changes nothing.
  const long grown = TableSize();
  ReserveHandles(wanted);
  EXPECT_EQ(TableSize(), grown);
}

TEST(ReserveHandlesTest, KeepsToALowLimitAndAsksForNothingNegative) {
  // In a child, so that the limit of the tests stays as it is.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    const int lowest = LowestFree();
    const long start = TableSize();
    ReserveHandles(1 << 20);
    ReserveHandles(-5);
    ReserveHandles(0);
    // Nothing left open, and every descriptor below the limit can still be had.
    if (LowestFree() != lowest) _exit(3);
    if (TableSize() > std::max(start, 64L)) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kw::platform
