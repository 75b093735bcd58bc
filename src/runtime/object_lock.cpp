// SPDX-License-Identifier: MIT
// ObjectLock: a system mutex with its own record of owner and depth, and the record-lock
// helpers of class_support.h, which trace without building a location text unless it is written.
//
// Only the outermost acquisition goes to the system mutex, so that an ended owner is still
// detected there (the mutex reports it abandoned); a re-entry by the owner only counts. The
// owner is recognised by a token that no other thread of the process ever has, not by its
// system id, which the system hands to a new thread soon after the old one ended.
#include <cstdlib>
#include <new>

#include "runtime/class_support.h"
#include "runtime/diagnostics_settings.h"
#include "runtime/object_lock.h"
#include "runtime/text_support.h"

namespace {

constexpr int32_t kLockTraceLevel = 8;

std::atomic<uint64_t> g_tokensIssued{0};
// Constant-initialised, so that no guard stands on the way to it. On ELF systems it lives in the
// static TLS block even when the library is loaded at run time: a word there is reached without a
// call, and a leak checker that walks the threads' dynamic TLS blocks does not trip over it.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((tls_model("initial-exec")))
#endif
thread_local uint64_t t_token = 0;

// The calling thread's token: taken once per thread from a process-wide count, never 0.
uint64_t CurrentToken() {
  if (t_token == 0) t_token = g_tokensIssued.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_token;
}

bool HeldByCaller(const ObjectLock* lock) {
  return lock->ownerToken.load(std::memory_order_relaxed) == CurrentToken();
}

// Waits for the mutex and books the acquisition; the result of Access_Lock.
int32_t Acquire(ObjectLock* lock) {
  if (lock == nullptr || lock->mutex == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return -1;
  }
  // Only the owner ever stores its own token, so seeing it means this thread holds the mutex.
  if (HeldByCaller(lock)) {
    lock->depth += 1;
    return 0;
  }
  const uint32_t outcome = Sys_MutexWait(lock->mutex, lock->timeout);
  switch (outcome) {
    case SYS_WAIT_ABANDONED:
      // The ended holder's acquisitions died with it, so the depth starts again: the new
      // owner's unlocks then balance its locks and its last unlock really frees the mutex.
      [[fallthrough]];
    case SYS_WAIT_SIGNALLED:
      lock->depth = 1;
      lock->ownerThread.store(Sys_ThreadCurrentId(), std::memory_order_relaxed);
      lock->ownerToken.store(CurrentToken(), std::memory_order_relaxed);
      return 0;
    case SYS_WAIT_TIMEOUT:
      Sys_LastErrorSet(SYS_ERROR_WAIT_TIMEOUT);
      return static_cast<int32_t>(SYS_WAIT_TIMEOUT);
    default:
      Sys_LastErrorSet(0xFFFFFFFFu);
      return static_cast<int32_t>(outcome);
  }
}

// Releases one acquisition when the calling thread holds the lock; the result of Access_Unlock.
int32_t Release(ObjectLock* lock) {
  if (lock == nullptr || !HeldByCaller(lock)) return 0;
  if (lock->depth > 1) {
    lock->depth -= 1;
    return 1;
  }
  // Booked while the mutex is still held: once it is released another thread may take it.
  lock->depth = 0;
  lock->ownerToken.store(0, std::memory_order_relaxed);
  lock->ownerThread.store(0, std::memory_order_relaxed);
  return Sys_MutexRelease(lock->mutex) ? 1 : 0;
}

}  // namespace

ObjectLock* Access_LockNew() {
  void* block = std::calloc(1, sizeof(ObjectLock));
  if (block == nullptr) return nullptr;
  // Free, unnamed, waiting without limit.
  ObjectLock* lock = new (block) ObjectLock{nullptr, nullptr, SYS_INFINITE, {0}, 0};
  lock->mutex = Sys_MutexCreate();
  if (lock->mutex == nullptr) Access_LockDestroy(&lock);
  return lock;
}

void Access_LockDestroy(ObjectLock** lock) {
  if (lock == nullptr || *lock == nullptr) return;
  ObjectLock* record = *lock;
  Sys_MutexClose(record->mutex);
  Definitions_FreeWide(record->mutexName);
  record->~ObjectLock();
  Definitions_ReleaseZeroed(record, sizeof(ObjectLock));
  *lock = nullptr;
}

// The four implement the lock on the system mutex (and take nothing when there is no lock): the
// analysis takes their annotations as they stand.
int32_t Access_Lock(ObjectLock* lock, char* location) NO_THREAD_SAFETY_ANALYSIS {
  const int32_t result = Acquire(lock);
  Definitions_Trace(location, nullptr, kLockTraceLevel);
  return result;
}

int32_t Access_Unlock(ObjectLock* lock, char* location) NO_THREAD_SAFETY_ANALYSIS {
  const int32_t result = Release(lock);
  Definitions_Trace(location, nullptr, kLockTraceLevel);
  return result;
}

int32_t Access_LockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line)
    NO_THREAD_SAFETY_ANALYSIS {
  const int32_t result = Acquire(lock);
  if (Definitions_TraceMayWrite(kLockTraceLevel)) Definitions_TraceAt(operation, sourceFile, line, nullptr, kLockTraceLevel);
  return result;
}

int32_t Access_UnlockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line)
    NO_THREAD_SAFETY_ANALYSIS {
  const int32_t result = Release(lock);
  if (Definitions_TraceMayWrite(kLockTraceLevel)) Definitions_TraceAt(operation, sourceFile, line, nullptr, kLockTraceLevel);
  return result;
}

// Both take the lock only when there is one.
void Access_LockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line)
    NO_THREAD_SAFETY_ANALYSIS {
  if (owner == nullptr || owner->lock == nullptr) return;
  Access_LockAt(owner->lock, operation, sourceFile, line);
}

void Access_UnlockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line)
    NO_THREAD_SAFETY_ANALYSIS {
  if (owner == nullptr || owner->lock == nullptr) return;
  Access_UnlockAt(owner->lock, operation, sourceFile, line);
}
