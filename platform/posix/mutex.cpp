// SPDX-License-Identifier: MIT
// SysMutex: a robust recursive pthread mutex. Robustness gives the abandon behaviour: when the
// holding thread ends, the next locker gets EOWNERDEAD, marks the mutex consistent and owns it
// with a recursion count of 1.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "posix/posix_errors.h"
#include "posix/posix_time.h"
#include "seam/kernel.h"

struct SysMutex {
  pthread_mutex_t mutex;
  // The holder and its count, so that a release by another thread is refused before it reaches
  // pthread_mutex_unlock (which race detectors report even when it fails cleanly).
  std::atomic<uint32_t> holder;
  uint32_t count;
};

SysMutex* Sys_MutexCreate() {
  SysMutex* created = new (std::nothrow) SysMutex;
  if (created == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  created->holder.store(0);
  created->count = 0;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  const int error = pthread_mutex_init(&created->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (error != 0) {
    delete created;
    Posix_SetErrorFromErrno(error);
    return nullptr;
  }
  return created;
}

void Sys_MutexClose(SysMutex* mutex) {
  if (mutex == nullptr) return;
  pthread_mutex_destroy(&mutex->mutex);
  delete mutex;
}

namespace {

int LockWithin(pthread_mutex_t* mutex, uint32_t timeoutMs) {
  if (timeoutMs == SYS_INFINITE) return pthread_mutex_lock(mutex);
  if (timeoutMs == 0) return pthread_mutex_trylock(mutex);
  // pthread_mutex_timedlock counts on CLOCK_REALTIME.
  const timespec deadline = Posix_After(CLOCK_REALTIME, timeoutMs);
  return pthread_mutex_timedlock(mutex, &deadline);
}

}  // namespace

uint32_t Sys_MutexWait(SysMutex* mutex, uint32_t timeoutMs) {
  if (mutex == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return SYS_WAIT_FAILED;
  }
  const int error = LockWithin(&mutex->mutex, timeoutMs);
  switch (error) {
    case 0:
      mutex->holder.store(Sys_ThreadCurrentId(), std::memory_order_relaxed);
      mutex->count += 1;
      return SYS_WAIT_SIGNALLED;
    case EOWNERDEAD:
      pthread_mutex_consistent(&mutex->mutex);
      mutex->holder.store(Sys_ThreadCurrentId(), std::memory_order_relaxed);
      mutex->count = 1;
      return SYS_WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return SYS_WAIT_TIMEOUT;
    default:
      Posix_SetErrorFromErrno(error);
      return SYS_WAIT_FAILED;
  }
}

bool Sys_MutexRelease(SysMutex* mutex) {
  if (mutex == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  if (mutex->holder.load(std::memory_order_relaxed) != Sys_ThreadCurrentId()) {
    Sys_LastErrorSet(SYS_ERROR_NOT_OWNER);
    return false;
  }
  mutex->count -= 1;
  if (mutex->count == 0) mutex->holder.store(0, std::memory_order_relaxed);
  const int error = pthread_mutex_unlock(&mutex->mutex);
  if (error != 0) {
    Sys_LastErrorSet(error == EPERM ? SYS_ERROR_NOT_OWNER : Posix_ErrorFromErrno(error));
    return false;
  }
  return true;
}
