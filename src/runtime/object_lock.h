// SPDX-License-Identifier: MIT
// ObjectLock: the recursive lock of every instance (and of the module-wide registry). It wraps a
// system mutex and keeps its own record of the owning thread and depth, so that an unlock from
// a thread that does not hold it is ignored. Every lock and unlock traces at level 8.
//
// The order of the library's locks. A thread that holds a lock takes only locks that come after
// it here (or one it holds already: an ObjectLock is recursive), never one that comes before:
//   1. The module lock (ModuleLock, management/registry.h): set-up, registration and withdrawal,
//      and the handle check when a header is not in the live set.
//   2. A device record's lock (USBDeviceInformation), held across each lifecycle step and each
//      device call, the device methods and driver requests they make included.
//   3. The locks of the objects below a record, each taken before those of what it holds, never
//      after: the registry's lists (PresentDeviceList, ReadyDeviceList, RegistrationList) and a
//      list's elements; the record's serial settings (MirelConfigData); its background reader
//      (whose turn of reads, a system mutex of its own, comes before the reader's lock); its
//      pipe-handler lists, the handlers in them (each held across its blocking transfer), a
//      handler's queue and the packet buffers in it; the host's buffer of a transfer.
//   4. The two plain mutexes (PlainMutex), under which nothing is locked and which are never
//      held together: a device record's text lock, taken to replace or copy its texts and its
//      descriptor (so that a listing, which takes no record's lock, never waits for an open or a
//      close), and the trace settings' mutex (runtime/diagnostics.cpp), taken by every trace
//      under any of the above.
// So no walk over a registry list holds the list's lock while it drives a lifecycle, which takes
// a record's lock: the walks copy the records out first (Registry_Snapshot). Locks of one kind
// that are taken together are taken in a fixed order (two lists: the lower address first).
// Clang's analysis checks that guarded fields are used under their locks (thread_safety.h); the
// order above it cannot check, since the locks are all of one type: ThreadSanitizer's deadlock
// detector watches it in the tests.
#pragma once
#include <atomic>
#include <cstdint>
#include "runtime/thread_safety.h"
#include "seam/kernel.h"

struct CAPABILITY("object lock") ObjectLock {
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
int32_t Access_Lock(ObjectLock* lock, char* location) ACQUIRE(lock);
int32_t Access_Unlock(ObjectLock* lock, char* location) RELEASE(lock);
// The same for a call site that has not built its location text: it is built only when the
// trace entry is written.
int32_t Access_LockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line) ACQUIRE(lock);
int32_t Access_UnlockAt(ObjectLock* lock, const char* operation, const char* sourceFile, int32_t line) RELEASE(lock);
