#include "reader/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <initializer_list>

namespace kw::reader {

namespace {

// The calls a reader makes once it is set up: glibc's allocator and
// threads' primitives, reads and writes on what it holds, the clock, its
// own limits, and the end. Opening is allowed for reading only, below.
constexpr std::initializer_list<int> kAllowed = {
    SCMP_SYS(read),          SCMP_SYS(write),        SCMP_SYS(readv),
    SCMP_SYS(sendto),        SCMP_SYS(recvfrom),
    SCMP_SYS(writev),        SCMP_SYS(pread64),      SCMP_SYS(lseek),
    SCMP_SYS(close),         SCMP_SYS(fstat),        SCMP_SYS(newfstatat),
    SCMP_SYS(statx),         SCMP_SYS(poll),         SCMP_SYS(ppoll),
    SCMP_SYS(brk),           SCMP_SYS(mmap),         SCMP_SYS(munmap),
    SCMP_SYS(mremap),        SCMP_SYS(madvise),      SCMP_SYS(mprotect),
    SCMP_SYS(futex),         SCMP_SYS(getrandom),    SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday),  SCMP_SYS(getrusage),    SCMP_SYS(prlimit64),
    SCMP_SYS(getrlimit),     SCMP_SYS(setrlimit),
    SCMP_SYS(getpid),        SCMP_SYS(gettid),       SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigprocmask), SCMP_SYS(tgkill),      SCMP_SYS(sched_yield),
    SCMP_SYS(exit),          SCMP_SYS(exit_group),   SCMP_SYS(getdents64),
    SCMP_SYS(sigaltstack),   SCMP_SYS(sched_getaffinity),
};

class Filter {
 public:
  Filter() : context_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
  ~Filter() {
    if (context_ != nullptr) seccomp_release(context_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  scmp_filter_ctx get() const { return context_; }

 private:
  scmp_filter_ctx context_;
};

}  // namespace

bool EnterSandbox(std::uint64_t most_memory) {
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit memory{most_memory, most_memory};
  if (setrlimit(RLIMIT_AS, &memory) != 0) return false;
#else
  (void)most_memory;
#endif
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  Filter filter;
  if (filter.get() == nullptr) {
    errno = ENOMEM;
    return false;
  }
  for (int call : kAllowed) {
    if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0) != 0) return false;
  }
  // Opening for reading only: no write access, no creating, no
  // truncating.
  // (O_TMPFILE needs write access, which the access mode already refuses.)
  constexpr scmp_datum_t kWriting = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
  if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                       SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, O_RDONLY)) != 0 ||
      seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                       SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, O_RDONLY)) != 0) {
    return false;
  }
  const int loaded = seccomp_load(filter.get());
  if (loaded != 0) {
    errno = -loaded;
    return false;
  }
  return true;
}

void LimitProcessorTime(std::uint32_t seconds) {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const rlim_t so_far = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
  // Only the soft limit moves: a process that is not privileged can lower
  // its hard limit but never raise it again for the next file. SIGXCPU at
  // the soft limit ends the process.
  rlimit limit{};
  getrlimit(RLIMIT_CPU, &limit);
  limit.rlim_cur = so_far + seconds;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace kw::reader
