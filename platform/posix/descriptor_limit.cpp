#include "platform/posix/descriptor_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

int OpenHandleBudget() {
  posix::RaiseDescriptorLimit();
  const long free = posix::FreeDescriptors();
  return free > INT_MAX ? INT_MAX : static_cast<int>(free);
}

}  // namespace kw::platform
