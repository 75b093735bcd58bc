// SPDX-License-Identifier: MIT
// SysEvent on Windows: the system's auto-reset event.
#include "seam/kernel.h"
#include "win32/win32_system.h"

SysEvent* Sys_EventCreate() {
  return ObjectOf<SysEvent>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

void Sys_EventClose(SysEvent* event) {
  if (event != nullptr) CloseHandle(HandleOf(event));
}

// Sets do not add up: two before any wait let one wait through, and the next one blocks.
void Sys_EventSet(SysEvent* event) {
  if (event != nullptr) SetEvent(HandleOf(event));
}

uint32_t Sys_EventWait(SysEvent* event, uint32_t timeoutMs) {
  // Returned untranslated, since errors.cpp asserts that the seam's wait outcomes equal the
  // system's.
  return WaitForSingleObject(HandleOf(event), timeoutMs);
}
