// SPDX-License-Identifier: MIT
// Threads on Windows: the system's threads, started through a record that adapts the seam's
// thread function to the system's calling convention.
#include <new>

#include "seam/kernel.h"
#include "win32/win32_system.h"

namespace {

struct ThreadStart {
  SysThreadMain main;
  void* parameter;
};

// The system calls thread functions with its own calling convention; this adapts the seam's.
DWORD WINAPI RunThread(void* startRecord) {
  const ThreadStart start = *static_cast<ThreadStart*>(startRecord);
  delete static_cast<ThreadStart*>(startRecord);
  return start.main(start.parameter);
}

// The library's threads run this module's code for as long as the process lives (the detection
// thread waits for device events to the end). Once the first starts, the module is pinned: a host
// that frees the library with FreeLibrary leaves it loaded, instead of unmapping the code under
// a thread that the next device event wakes.
void KeepModuleLoaded() {
  static const bool pinned = [] {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&RunThread), &module) != FALSE;
  }();
  (void)pinned;
}

}  // namespace

SysThread* Sys_ThreadStart(SysThreadMain main, void* parameter, uint32_t* threadId) {
  if (main == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadStart* start = new (std::nothrow) ThreadStart{main, parameter};
  if (start == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  KeepModuleLoaded();
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, &id);
  if (thread == nullptr) {
    const DWORD error = GetLastError();
    delete start;
    SetLastError(error);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return ObjectOf<SysThread>(thread);
}

void Sys_ThreadRelease(SysThread* thread) {
  if (thread != nullptr) CloseHandle(HandleOf(thread));
}

uint32_t Sys_ThreadCurrentId() {
  return GetCurrentThreadId();
}

void Sys_Sleep(uint32_t milliseconds) {
  Sleep(milliseconds);
}
