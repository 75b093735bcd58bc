// ObjectLock: a system mutex with its own record of owner and depth, and the record-lock
// helpers of class_support.h, which trace without building a location text unless it is written.
#include <cstdlib>
#include <new>

#include "runtime/class_support.h"
#include "runtime/diagnostics_settings.h"
#include "runtime/object_lock.h"
#include "runtime/text_support.h"

namespace {

constexpr int32_t kLockTraceLevel = 8;

// Waits for the mutex and books the acquisition; the result of Access_Lock.
int32_t Acquire(ObjectLock* lock) {
  if (lock == nullptr || lock->mutex == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return -1;
  }
  const uint32_t outcome = Sys_MutexWait(lock->mutex, lock->timeout);
  switch (outcome) {
    case SYS_WAIT_ABANDONED:
      // The ended holder's acquisitions died with it and the mutex counts this one as its
      // first, so the depth starts again too: the new owner's unlocks then balance its locks
      // and its last unlock really frees the mutex.
      lock->depth = 0;
      [[fallthrough]];
    case SYS_WAIT_SIGNALLED:
      lock->ownerThread.store(Sys_ThreadCurrentId());
      lock->depth += 1;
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
  if (lock == nullptr || lock->ownerThread.load() != Sys_ThreadCurrentId()) return 0;
  // Booked while the mutex is still held: once it is released another thread may take it.
  lock->depth -= 1;
  if (lock->depth == 0) lock->ownerThread.store(0);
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

int32_t Access_Lock(ObjectLock* lock, char* location) {
  const int32_t result = Acquire(lock);
  Definitions_Trace(location, nullptr, kLockTraceLevel);
  return result;
}

int32_t Access_Unlock(ObjectLock* lock, char* location) {
  const int32_t result = Release(lock);
  Definitions_Trace(location, nullptr, kLockTraceLevel);
  return result;
}

void Access_LockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line) {
  if (owner == nullptr || owner->lock == nullptr) return;
  Acquire(owner->lock);
  Definitions_TraceAt(operation, sourceFile, line, nullptr, kLockTraceLevel);
}

void Access_UnlockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line) {
  if (owner == nullptr || owner->lock == nullptr) return;
  Release(owner->lock);
  Definitions_TraceAt(operation, sourceFile, line, nullptr, kLockTraceLevel);
}
