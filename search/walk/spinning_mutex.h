// spinning_mutex.h: a mutex for bookkeeping that is held for moments, and
// the lock that holds it for a scope.
//
// SpinningMutexLock is std::unique_lock for a SpinningMutex, in the form
// clang's thread-safety analysis follows (std::unique_lock carries no
// annotations): the analysis knows the mutex is held from the lock's
// construction to its end, or to unlock(), and again after lock().
//
//   SpinningMutexLock lock(mutex_);
//   ready_.wait_for(lock, kPatience);  // std::condition_variable_any
//   lock.unlock();
//   DoSlowWork();
//   lock.lock();
#pragma once

#include <exception>
#include <mutex>

#include "search/walk/thread_annotations.h"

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

// SpinningMutexLock holds `mutex` from its construction to its end, but
// for the time between unlock() and lock() (it meets BasicLockable, for
// std::condition_variable_any). It ends without the mutex if an exception
// leaves it unlocked.
//
// The analysis cannot tell which mutex a lock holds in a function that was
// handed the lock: such a function is marked KW_REQUIRES(mutex) and lets go
// of it and takes it again with Release(mutex) and Reacquire(mutex), which
// name the mutex.
class KW_SCOPED_CAPABILITY SpinningMutexLock {
 public:
  explicit SpinningMutexLock(SpinningMutex& mutex) KW_ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~SpinningMutexLock() KW_RELEASE() {
    if (locked_) mutex_.unlock();
  }
  SpinningMutexLock(const SpinningMutexLock&) = delete;
  SpinningMutexLock& operator=(const SpinningMutexLock&) = delete;

  void lock() KW_ACQUIRE() {
    mutex_.lock();
    locked_ = true;
  }
  void unlock() KW_RELEASE() {
    locked_ = false;
    mutex_.unlock();
  }

  // Release and Reacquire are unlock() and lock() for a function that
  // was handed the lock, which holds `mutex`. The analysis sees `mutex`
  // released and taken again, but not the lock itself, which it does
  // not know to hold there: their bodies are not checked.
  void Release(SpinningMutex& mutex) KW_RELEASE(mutex) KW_NO_THREAD_SAFETY_ANALYSIS {
    Check(mutex);
    unlock();
  }
  void Reacquire(SpinningMutex& mutex) KW_ACQUIRE(mutex) KW_NO_THREAD_SAFETY_ANALYSIS {
    Check(mutex);
    lock();
  }

 private:
  // A lock named with the wrong mutex would let the analysis pass what
  // is not held: that is a fault of the program.
  void Check(const SpinningMutex& mutex) const {
    if (&mutex != &mutex_) std::terminate();
  }

  SpinningMutex& mutex_;
  bool locked_ = true;
};

}  // namespace kw
