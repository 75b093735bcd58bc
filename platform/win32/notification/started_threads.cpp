// SPDX-License-Identifier: MIT
#include "win32/notification/started_threads.h"

#include <tlhelp32.h>

#include <atomic>
#include <new>

namespace {

// The ids of the threads that began last, in a ring: the waiter looks for the few threads that
// one registration starts, which began moments before.
constexpr size_t kRecentCapacity = 64;
std::atomic<DWORD> recentlyBegun[kRecentCapacity];
std::atomic<size_t> begunCount{0};
std::atomic<bool> reporting{false};

bool RecentlyBegun(DWORD id) {
  for (const std::atomic<DWORD>& slot : recentlyBegun) {
    if (slot.load() == id) return true;
  }
  return false;
}

bool Contains(const ThreadSet& set, DWORD id) {
  for (size_t index = 0; index < set.count; ++index) {
    if (set.ids[index] == id) return true;
  }
  return false;
}

bool Ended(DWORD id) {
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
  if (thread == nullptr) return true;  // no thread has the id any more
  const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return ended;
}

// Calls visit(id) for each thread of this process in the snapshot.
template <typename Visit>
void EachThread(HANDLE snapshot, Visit visit) {
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  const DWORD process = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) visit(entry.th32ThreadID);
  }
}

}  // namespace

void StartedThreads_Reporting() { reporting.store(true); }

void StartedThreads_Begun() {
  recentlyBegun[begunCount.fetch_add(1) % kRecentCapacity].store(GetCurrentThreadId());
}

ThreadSet StartedThreads_Existing() {
  ThreadSet set;
  if (!reporting.load()) return set;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return set;
  size_t count = 0;
  EachThread(snapshot, [&](DWORD) { ++count; });
  // The calling thread is one of them: a listing without it is no listing.
  if (count != 0) set.ids = new (std::nothrow) DWORD[count];
  if (set.ids != nullptr) {
    EachThread(snapshot, [&](DWORD id) {
      if (set.count < count) set.ids[set.count++] = id;
    });
  }
  CloseHandle(snapshot);
  return set;
}

void StartedThreads_Release(ThreadSet* set) {
  delete[] set->ids;
  *set = ThreadSet{};
}

void StartedThreads_AwaitBegun(const ThreadSet& before, DWORD boundMs) {
  if (!reporting.load() || before.ids == nullptr) return;
  const DWORD start = GetTickCount();
  for (;;) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    bool waiting = false;
    EachThread(snapshot, [&](DWORD id) {
      if (!waiting && !Contains(before, id) && !RecentlyBegun(id) && !Ended(id)) waiting = true;
    });
    CloseHandle(snapshot);
    if (!waiting || GetTickCount() - start >= boundMs) return;
    Sleep(1);
  }
}
