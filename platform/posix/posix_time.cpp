// SPDX-License-Identifier: MIT
// Time helpers of the POSIX kernel services (posix_time.h).
#include "posix/posix_time.h"

// Readings become one signed 64-bit nanosecond count, so limits are added as plain integers and
// split into a timespec only at the end.
int64_t Posix_NowNs(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * kPosixNsPerSecond + now.tv_nsec;
}

timespec Posix_Timespec(int64_t ns) {
  timespec time;
  time.tv_sec = static_cast<time_t>(ns / kPosixNsPerSecond);
  // 1900000000 ns plus 250 ms is 2150000000 ns: 2 s and 150000000 ns, keeping tv_nsec below a
  // second.
  time.tv_nsec = static_cast<long>(ns % kPosixNsPerSecond);
  return time;
}

timespec Posix_After(clockid_t clock, uint32_t milliseconds) {
  return Posix_Timespec(Posix_NowNs(clock) + static_cast<int64_t>(milliseconds) * kPosixNsPerMs);
}

void Posix_MonotonicConditionInit(pthread_cond_t* condition) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
}
