// UsableProcessors counts the processors the calling thread may run on, so
// that a process that taskset or a container's cpuset confines to a few
// processors runs as many jobs, not one per processor of the machine.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"

namespace kw::platform {
namespace {

// AffinityKept gives the calling thread its affinity back however the test
// ends.
class AffinityKept {
 public:
  AffinityKept() { ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0; }
  ~AffinityKept() {
    if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  AffinityKept(const AffinityKept&) = delete;
  AffinityKept& operator=(const AffinityKept&) = delete;
  bool ok() const { return ok_; }
  const cpu_set_t& saved() const { return saved_; }

 private:
  cpu_set_t saved_{};
  bool ok_ = false;
};

TEST(UsableProcessorsTest, CountsTheProcessorsOfTheThreadsAffinity) {
  const AffinityKept kept;
  ASSERT_TRUE(kept.ok());
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &kept.saved())) allowed.push_back(cpu);
  }
  ASSERT_FALSE(allowed.empty());
  const int all = static_cast<int>(allowed.size());
  EXPECT_EQ(UsableProcessors(), all);
  // One processor, two, and all but one, where the machine has them.
  for (const int wanted : {1, 2, all - 1}) {
    if (wanted < 1 || wanted >= all) continue;
    SCOPED_TRACE(wanted);
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int i = 0; i < wanted; ++i) CPU_SET(allowed[static_cast<std::size_t>(i)], &mask);
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(UsableProcessors(), wanted);
  }
}

}  // namespace
}  // namespace kw::platform
