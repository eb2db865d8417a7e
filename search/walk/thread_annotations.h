// thread_annotations.h: what each mutex guards, written where the data is.
//
// The macros mark a mutex type as a capability and each member as guarded
// by its mutex, in the manner of abseil's thread annotations, so that a
// reader sees which lock a field needs. Under clang they become its
// thread-safety attributes, which -Wthread-safety checks; under other
// compilers they expand to nothing.
//
//   class Queue {
//     void Push(int item) KW_EXCLUDES(mutex_) {
//       SpinningMutexLock lock(mutex_);
//       items_.push_back(item);
//     }
//     SpinningMutex mutex_;
//     std::deque<int> items_ KW_GUARDED_BY(mutex_);
//   };
#pragma once

#if defined(__clang__)
#define KW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KW_THREAD_ANNOTATION(x)
#endif

// KW_CAPABILITY marks a class as a lock.
#define KW_CAPABILITY(name) KW_THREAD_ANNOTATION(capability(name))
// KW_SCOPED_CAPABILITY marks a class whose object holds a lock for its
// scope: its constructor takes the lock (KW_ACQUIRE(mutex)), its
// destructor lets it go.
#define KW_SCOPED_CAPABILITY KW_THREAD_ANNOTATION(scoped_lockable)
// KW_GUARDED_BY marks a member that is read and written under `mutex` only.
#define KW_GUARDED_BY(mutex) KW_THREAD_ANNOTATION(guarded_by(mutex))
// KW_PT_GUARDED_BY marks a pointer whose target is guarded by `mutex`.
#define KW_PT_GUARDED_BY(mutex) KW_THREAD_ANNOTATION(pt_guarded_by(mutex))
// KW_REQUIRES marks a function that its caller calls with `mutex` held.
#define KW_REQUIRES(...) KW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// KW_EXCLUDES marks a function that takes `mutex` itself, or works without
// it: its caller must not hold it.
#define KW_EXCLUDES(...) KW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// KW_ACQUIRE and KW_RELEASE mark the lock's own functions.
#define KW_ACQUIRE(...) KW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KW_RELEASE(...) KW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KW_TRY_ACQUIRE(...) KW_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// KW_NO_THREAD_SAFETY_ANALYSIS turns the check off for one function whose
// locking the analysis cannot follow; say why where it is used.
#define KW_NO_THREAD_SAFETY_ANALYSIS KW_THREAD_ANNOTATION(no_thread_safety_analysis)
