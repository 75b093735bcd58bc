// SPDX-License-Identifier: MIT
// The lock annotations of Clang's thread-safety analysis (-Wthread-safety): which lock a field is
// guarded by, which locks a function needs or must not hold, which it takes and releases. With
// another compiler (GCC, MinGW) they expand to nothing. The lock types are ObjectLock
// (object_lock.h, where the order in which locks are taken is written down) and PlainMutex below;
// .ci/run builds the core with clang and -Werror=thread-safety.
//
// A guarded field names the lock as an expression of its record (GUARDED_BY(owner->lock), the
// record's own lock); a guard takes it as the same expression of the record it is given
// (ACCESS_GUARD(record) in class_support.h), so that the analysis matches the two.
#pragma once
#include <mutex>

#if defined(__clang__)
#define MIREL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MIREL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) MIREL_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY MIREL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) MIREL_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) MIREL_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) MIREL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) MIREL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MIREL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) MIREL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) MIREL_THREAD_ANNOTATION(lock_returned(lock))
// For the few functions that implement a lock, or take one on some paths only: the analysis
// cannot follow them, so it does not look inside.
#define NO_THREAD_SAFETY_ANALYSIS MIREL_THREAD_ANNOTATION(no_thread_safety_analysis)

// A plain mutex that the analysis knows: not recursive, not traced, for short holds under which
// nothing else is locked: the trace settings, which every trace reads (an ObjectLock cannot serve
// there, since every ObjectLock traces), and a device record's texts, which a listing copies.
class CAPABILITY("mutex") PlainMutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a PlainMutex for the rest of a scope.
class SCOPED_CAPABILITY PlainMutexGuard {
 public:
  explicit PlainMutexGuard(PlainMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~PlainMutexGuard() RELEASE() { mutex_.Unlock(); }
  PlainMutexGuard(const PlainMutexGuard&) = delete;
  PlainMutexGuard& operator=(const PlainMutexGuard&) = delete;

 private:
  PlainMutex& mutex_;
};
