// SPDX-License-Identifier: MIT
// The write gap's waitable timer on Windows. A high-resolution timer (Windows 10 1803 and later)
// is due when it was set to be; an ordinary one is rounded up to the system's timer resolution
// (15.6 ms by default), which would stretch a 2 ms write gap eightfold. Sys_TimerCreate asks for
// the high-resolution kind and takes the ordinary one where the system refuses it.
//
// Private to the Windows kernel services, not part of platform/seam: kernel/timer.cpp makes the
// write gap's timers through TimerMakers_System(); the Windows timing test
// (tests/platform/win32/kernel/timing_test.cpp) hands TimerMakers_Make makers of its own, to see
// the choice where the system refuses the high-resolution kind.
#pragma once
#include "win32/win32_system.h"

// The two ways of making a manual-reset, unnamed timer, for the tests to replace.
struct TimerMakers {
  HANDLE (*highResolution)();
  HANDLE (*ordinary)();
};

// The system's two ways.
const TimerMakers& TimerMakers_System();
// A timer of the first kind that the makers give; *highResolution (when given) tells which. Null,
// with the last error of the ordinary maker, when neither gives one.
HANDLE TimerMakers_Make(const TimerMakers& makers, bool* highResolution);
