// spinning_mutex.h: a mutex for bookkeeping that is held for moments.
#pragma once

#include <mutex>

#include "search/thread_annotations.h"

namespace kw {

// SpinningMutex tries a little while before it sleeps: the walk's
// bookkeeping holds it for a moment only, and sleeping and waking cost
// more than the wait.
class KW_CAPABILITY("mutex") SpinningMutex {
 public:
  void lock() KW_ACQUIRE() {
    for (int i = 0; i < 100; ++i) {
      if (mutex_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
  }
  bool try_lock() KW_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() KW_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace kw
