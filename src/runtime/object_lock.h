// SPDX-License-Identifier: MIT
// ObjectLock: the recursive lock of every instance (and of the module-wide registry). It wraps a
// system mutex and keeps its own record of the owning thread and depth, so that an unlock from
// a thread that does not hold it is ignored. Every lock and unlock traces at level 8.
#pragma once
#include <atomic>
#include <cstdint>
#include "seam/kernel.h"

struct ObjectLock {
  SysMutex* mutex;                    // created unowned and unnamed
  WideChar* mutexName;                // always none
  uint32_t timeout;                   // 0xFFFFFFFF (infinite), never changed
  std::atomic<uint32_t> ownerThread;  // id of the holding thread; 0 when free. Read without the mutex.
  int32_t depth;                      // acquisitions by the owner not yet released
  // The holding thread's token (never reused within the process); 0 when free. Only the
  // holder stores its own token, so a thread that reads its own holds the lock.
  std::atomic<uint64_t> ownerToken{0};
};

ObjectLock* Access_LockNew();
void Access_LockDestroy(ObjectLock** lock);
// Both take over the location text (Definitions_Location) and release it.
int32_t Access_Lock(ObjectLock* lock, char* location);
int32_t Access_Unlock(ObjectLock* lock, char* location);
// The same for a call site that has not built its location text: it is built only when the
// trace entry is written.
int32_t Access_LockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line);
int32_t Access_UnlockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line);
