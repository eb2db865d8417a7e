// thread_safety_faults.cpp: what clang's thread-safety analysis must say of
// code that takes a SpinningMutex through SpinningMutexLock. It is never
// built into a program, only checked (search/CMakeLists.txt): as it stands
// it uses the lock rightly in every way the walk ahead does and must check
// clean; each KW_FAULT_* macro adds one fault, which the check must report.
#include <chrono>
#include <condition_variable>

#include "search/walk/spinning_mutex.h"
#include "search/walk/thread_annotations.h"

namespace kw {

void SlowWork();

class Counter {
 public:
  void Add() KW_EXCLUDES(mutex_) {
    SpinningMutexLock lock(mutex_);
    ++count_;
    changed_.notify_all();
  }

  // Waits on the lock, works without the mutex in a function handed the
  // lock and in this one, and takes the mutex again.
  void AwaitAtLeast(int wanted) KW_EXCLUDES(mutex_) {
    SpinningMutexLock lock(mutex_);
    while (count_ < wanted) {
      changed_.wait_for(lock, std::chrono::milliseconds(1));
      WorkOutside(lock);
    }
#if defined(KW_FAULT_EXCLUDED_HELD)
    Add();
#endif
    lock.unlock();
    SlowWork();
#if defined(KW_FAULT_AFTER_UNLOCK)
    ++count_;
#endif
    lock.lock();
    ++count_;
  }

  int Unlocked() const {
#if defined(KW_FAULT_WITHOUT_LOCK)
    return count_;
#else
    return 0;
#endif
  }

  void CallWithoutLock() {
#if defined(KW_FAULT_REQUIRED_NOT_HELD)
    Reset();
#endif
  }

 private:
  void WorkOutside(SpinningMutexLock& lock) KW_REQUIRES(mutex_) {
    Reset();
    lock.Release(mutex_);
#if defined(KW_FAULT_RELEASED_IN_CALLEE)
    Reset();
#endif
    SlowWork();
    lock.Reacquire(mutex_);
    ++count_;
  }

  void Reset() KW_REQUIRES(mutex_) { count_ = 0; }

  SpinningMutex mutex_;
  std::condition_variable_any changed_;
  int count_ KW_GUARDED_BY(mutex_) = 0;
};

}  // namespace kw
