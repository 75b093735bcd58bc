// SPDX-License-Identifier: MIT
// Windows timing: the write gap's timer is of the high-resolution kind where the system makes
// one and of the ordinary kind where it refuses, and the millisecond clock steps by 1 ms.
#include <gtest/gtest.h>

#include <cstdio>

#include "seam/kernel.h"
#include "win32/kernel/timer_makers.h"

namespace {

HANDLE Refused() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}
HANDLE Ordinary() { return CreateWaitableTimerW(nullptr, TRUE, nullptr); }

struct MakerCase {
  const char* name;
  TimerMakers makers;
  bool made;
  bool highResolution;
};

TEST(WriteGapTimer, TakesTheHighResolutionKindWhereTheSystemMakesIt) {
  const MakerCase cases[] = {
      {"offered", {Ordinary, Ordinary}, true, true},
      {"refused", {Refused, Ordinary}, true, false},
      {"none", {Refused, Refused}, false, false},
  };
  for (const MakerCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool high = !c.highResolution;
    HANDLE timer = TimerMakers_Make(c.makers, &high);
    EXPECT_EQ(timer != nullptr, c.made);
    EXPECT_EQ(high, c.highResolution);
    if (timer != nullptr) CloseHandle(timer);
  }
}

TEST(WriteGapTimer, TheSystemsTimerWaitsAtLeastItsTime) {
  bool high = false;
  HANDLE timer = TimerMakers_Make(TimerMakers_System(), &high);
  ASSERT_NE(timer, nullptr);
  RecordProperty("high_resolution", high ? "yes" : "no");
  std::printf("the system's write-gap timer: %s\n", high ? "high resolution" : "ordinary (the fallback)");
  CloseHandle(timer);
  SysTimer* gap = Sys_TimerCreate();
  ASSERT_NE(gap, nullptr);
  const uint32_t before = Sys_TickMs();
  ASSERT_TRUE(Sys_TimerSet(gap, -20000));  // 2 ms
  EXPECT_EQ(Sys_TimerWait(gap, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  EXPECT_GE(Sys_TickMs() - before, 2u);
  Sys_TimerClose(gap);
}

TEST(MillisecondClock, StepsByOneMillisecond) {
  // The tick count would step by the timer resolution (about 15.6 ms); within a second of
  // looking, a clock of 1 ms resolution is seen to advance by exactly 1.
  bool sawOne = false;
  const uint32_t start = Sys_TickMs();
  for (uint32_t last = start; !sawOne && Sys_TickMs() - start < 1000;) {
    const uint32_t now = Sys_TickMs();
    sawOne = now - last == 1;
    last = now;
  }
  EXPECT_TRUE(sawOne);
}

}  // namespace
