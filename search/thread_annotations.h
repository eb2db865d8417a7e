// thread_annotations.h: what each mutex guards, written where the data is.
//
// The macros mark a mutex type as a capability and each member as guarded
// by its mutex, in the manner of abseil's thread annotations, so that a
// reader sees which lock a field needs. Under clang they become its
// thread-safety attributes, which -Wthread-safety checks; under other
// compilers they expand to nothing.
//
//   class Queue {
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
// KW_GUARDED_BY marks a member that is read and written under `mutex` only.
#define KW_GUARDED_BY(mutex) KW_THREAD_ANNOTATION(guarded_by(mutex))
// KW_PT_GUARDED_BY marks a pointer whose target is guarded by `mutex`.
#define KW_PT_GUARDED_BY(mutex) KW_THREAD_ANNOTATION(pt_guarded_by(mutex))
// KW_REQUIRES marks a function that its caller calls with `mutex` held.
#define KW_REQUIRES(...) KW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// KW_ACQUIRE and KW_RELEASE mark the lock's own functions.
#define KW_ACQUIRE(...) KW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KW_RELEASE(...) KW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KW_TRY_ACQUIRE(...) KW_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
