// SPDX-License-Identifier: MIT
// SysMutex on Windows: a lock in user space. An uncontended wait and release touch one atomic
// word and make no system call; a contended wait sleeps on the word's address (WaitOnAddress,
// Windows 8 and later; on older systems it sleeps a millisecond at a time) and is woken by the
// release.
//
// The word holds the owner's identity: its thread id and the low half of its creation time, so
// that a thread that the system gives the id of an ended owner is not taken for it. A waiter that
// waited kOwnerCheckMs without the word changing checks whether that owner still runs; when it
// ended while holding the lock, the waiter takes the lock over and reports it abandoned, with a
// recursion count of 1, as the seam asks.
#include <atomic>
#include <new>

#include "seam/kernel.h"
#include "win32/win32_system.h"

namespace {

constexpr DWORD kOwnerCheckMs = 20;

typedef BOOL(WINAPI* WaitOnAddressFunction)(volatile VOID*, PVOID, SIZE_T, DWORD);
typedef VOID(WINAPI* WakeByAddressFunction)(PVOID);

// The system's waits on an address, when it has them.
struct AddressWaits {
  WaitOnAddressFunction wait = nullptr;
  WakeByAddressFunction wakeOne = nullptr;
};

const AddressWaits& Waits() {
  static const AddressWaits waits = [] {
    AddressWaits found;
    if (HMODULE module = GetModuleHandleW(L"kernelbase.dll")) {
      found.wait = reinterpret_cast<WaitOnAddressFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "WaitOnAddress")));
      found.wakeOne = reinterpret_cast<WakeByAddressFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "WakeByAddressSingle")));
    }
    if (found.wait == nullptr || found.wakeOne == nullptr) found = AddressWaits{};
    return found;
  }();
  return waits;
}

uint32_t CreationTimeLow(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  return created.dwLowDateTime;
}

// The calling thread's identity: its id in the low half, its creation time's low half above.
uint64_t CurrentIdentity() {
  thread_local uint64_t identity = 0;
  if (identity == 0) {
    identity = uint64_t{CreationTimeLow(GetCurrentThread())} << 32 | GetCurrentThreadId();
  }
  return identity;
}

// Whether the thread of that identity still runs.
bool StillRuns(uint64_t identity) {
  HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(identity));
  if (thread == nullptr) return false;  // no thread has the id any more
  const bool runs = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT &&
                    CreationTimeLow(thread) == static_cast<uint32_t>(identity >> 32);
  CloseHandle(thread);
  return runs;
}

}  // namespace

struct SysMutex {
  std::atomic<uint64_t> owner{0};     // the owner's identity; 0 when free
  std::atomic<uint32_t> waiters{0};   // threads sleeping on `owner`, or about to
  uint32_t count = 0;                 // the owner's acquisitions not yet released
};

SysMutex* Sys_MutexCreate() {
  SysMutex* mutex = new (std::nothrow) SysMutex;
  if (mutex == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return mutex;
}

void Sys_MutexClose(SysMutex* mutex) { delete mutex; }

uint32_t Sys_MutexWait(SysMutex* mutex, uint32_t timeoutMs) {
  if (mutex == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SYS_WAIT_FAILED;
  }
  const uint64_t self = CurrentIdentity();
  uint64_t seen = mutex->owner.load(std::memory_order_relaxed);
  if (seen == self) {
    mutex->count += 1;
    return SYS_WAIT_SIGNALLED;
  }
  if (seen == 0 && mutex->owner.compare_exchange_strong(seen, self, std::memory_order_acquire)) {
    mutex->count = 1;
    return SYS_WAIT_SIGNALLED;
  }
  const AddressWaits& waits = Waits();
  const DWORD start = GetTickCount();
  mutex->waiters.fetch_add(1);
  uint32_t outcome = SYS_WAIT_TIMEOUT;
  for (;;) {
    seen = mutex->owner.load();
    if (seen == 0) {
      if (mutex->owner.compare_exchange_strong(seen, self, std::memory_order_acquire)) {
        outcome = SYS_WAIT_SIGNALLED;
        break;
      }
      continue;
    }
    const DWORD waited = GetTickCount() - start;
    if (timeoutMs != SYS_INFINITE && waited >= timeoutMs) break;
    const DWORD left = timeoutMs == SYS_INFINITE ? kOwnerCheckMs : timeoutMs - waited;
    const DWORD slice = left < kOwnerCheckMs ? left : kOwnerCheckMs;
    bool woken = true;
    if (waits.wait != nullptr) {
      woken = waits.wait(&mutex->owner, &seen, sizeof seen, slice) != FALSE;
    } else {
      Sleep(1);
      woken = mutex->owner.load() != seen;
    }
    // The same owner for a whole slice: it may have ended without releasing.
    if (!woken && mutex->owner.load() == seen && !StillRuns(seen) &&
        mutex->owner.compare_exchange_strong(seen, self, std::memory_order_acquire)) {
      outcome = SYS_WAIT_ABANDONED;
      break;
    }
  }
  mutex->waiters.fetch_sub(1);
  if (outcome != SYS_WAIT_TIMEOUT) mutex->count = 1;
  return outcome;
}

bool Sys_MutexRelease(SysMutex* mutex) {
  if (mutex == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (mutex->owner.load(std::memory_order_relaxed) != CurrentIdentity()) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--mutex->count != 0) return true;
  mutex->owner.store(0);
  if (mutex->waiters.load() != 0) {
    if (Waits().wakeOne != nullptr) Waits().wakeOne(&mutex->owner);
  }
  return true;
}
