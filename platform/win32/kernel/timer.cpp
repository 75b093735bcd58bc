// SPDX-License-Identifier: MIT
// The write gap's waitable timer on Windows: high-resolution where the system has it
// (timer_makers.h).
#include "seam/kernel.h"
#include "win32/kernel/timer_makers.h"
#include "win32/win32_system.h"

namespace {

// Not in every system header yet.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// Manual reset keeps the timer signalled once due, so a wait that begins after the due time still
// returns at once.
HANDLE MakeHighResolutionTimer() {
  return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET | kHighResolutionTimer,
                                TIMER_ALL_ACCESS);
}

HANDLE MakeOrdinaryTimer() { return CreateWaitableTimerW(nullptr, TRUE, nullptr); }

}  // namespace

const TimerMakers& TimerMakers_System() {
  static const TimerMakers makers = {MakeHighResolutionTimer, MakeOrdinaryTimer};
  return makers;
}

HANDLE TimerMakers_Make(const TimerMakers& makers, bool* highResolution) {
  HANDLE timer = makers.highResolution();
  const bool high = timer != nullptr;
  // The ordinary maker runs only after a null, so a failure of both leaves its last error, not the
  // first maker's.
  if (!high) timer = makers.ordinary();  // an older system refuses the flag
  if (highResolution != nullptr) *highResolution = high;
  return timer;
}

SysTimer* Sys_TimerCreate() {
  return ObjectOf<SysTimer>(TimerMakers_Make(TimerMakers_System(), nullptr));
}

void Sys_TimerClose(SysTimer* timer) {
  if (timer != nullptr) CloseHandle(HandleOf(timer));
}

// The system counts in 100 ns units: a negative value is relative to now, so -20000 is due in 2
// ms, and a positive one is an absolute time. The zero period makes it fire once; setting it again
// clears the signal and replaces the earlier due time.
bool Sys_TimerSet(SysTimer* timer, int64_t dueTime) {
  LARGE_INTEGER due;
  due.QuadPart = dueTime;
  return SetWaitableTimer(HandleOf(timer), &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

uint32_t Sys_TimerWait(SysTimer* timer, uint32_t timeoutMs) {
  return WaitForSingleObject(HandleOf(timer), timeoutMs);
}
