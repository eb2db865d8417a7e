#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <thread>

#include "platform/file_system.h"

namespace kw::platform {

int UsableProcessors() {
  // Room for as many processors as the system may have: a mask too small
  // for them makes the call fail (EINVAL).
  for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
    cpu_set_t* const mask = CPU_ALLOC(processors);
    if (mask == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, mask);
    const int result = sched_getaffinity(0, size, mask);
    const int usable = result == 0 ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (result == 0) return usable > 0 ? usable : 1;
    if (errno != EINVAL) break;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace kw::platform
