#include "platform/posix/descriptor_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

namespace kw::platform {

namespace posix {

namespace {

// OpenDescriptors counts the process's open descriptors from its
// /proc/self/fd listing (the listing's own descriptor left out). Returns
// `limit` when no descriptor is left even for the listing, and -1 when
// there is no such listing.
long OpenDescriptors(long limit) {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return errno == EMFILE || errno == ENFILE ? limit : -1;
  long count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return count > 0 ? count - 1 : 0;
}

}  // namespace

void RaiseDescriptorLimit() {
  static std::once_flag raised;
  std::call_once(raised, [] {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  });
}

long FreeDescriptors() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(LONG_MAX)) {
    return LONG_MAX;
  }
  const long soft = static_cast<long>(limit.rlim_cur);
  const long open = OpenDescriptors(soft);
  if (open < 0) return soft;
  return soft > open ? soft - open : 0;
}

bool WaitForDescriptor(int error, int attempt) {
  if (error != EMFILE && error != ENFILE) return false;
  // 1, 2, 4 ... 64 ms, then 64 ms at a time: about two seconds in all.
  constexpr int kAttempts = 37;
  if (attempt >= kAttempts) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1 << (attempt < 6 ? attempt : 6)));
  return true;
}

}  // namespace posix

void ReserveHandles(int handles) {
  // A descriptor this far above the lowest free one grows the table to
  // hold it; closed again at once, it leaves the room behind.
  const int lowest = open("/", O_PATH | O_CLOEXEC);
  if (lowest < 0) return;
  long highest = static_cast<long>(lowest) + (handles > 0 ? handles : 0);
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur <= static_cast<rlim_t>(INT_MAX)) {
    highest = std::min(highest, static_cast<long>(limit.rlim_cur) - 1);
  }
  highest = std::min(highest, static_cast<long>(INT_MAX));
  if (highest > lowest) {
    const int far = fcntl(lowest, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (far >= 0) close(far);
  }
  close(lowest);
}

int OpenHandleBudget() {
  posix::RaiseDescriptorLimit();
  const long free = posix::FreeDescriptors();
  return free > INT_MAX ? INT_MAX : static_cast<int>(free);
}

}  // namespace kw::platform
