// SPDX-License-Identifier: MIT
// What the POSIX kernel services share about time: readings of a clock in nanoseconds, the
// absolute time a wait gives up at, and condition variables that wait on CLOCK_MONOTONIC so that
// a limit does not move with the calendar clock.
#pragma once
#include <pthread.h>
#include <time.h>

#include <cstdint>

constexpr int64_t kPosixNsPerMs = 1000000;
constexpr int64_t kPosixNsPerSecond = 1000000000;

// The clock's reading in nanoseconds.
int64_t Posix_NowNs(clockid_t clock);
// A reading in nanoseconds as the timespec that the timed waits take.
timespec Posix_Timespec(int64_t ns);
// The clock's time milliseconds from now, as an absolute limit of a timed wait.
timespec Posix_After(clockid_t clock, uint32_t milliseconds);
// Initialises a condition variable whose timed waits count on CLOCK_MONOTONIC.
void Posix_MonotonicConditionInit(pthread_cond_t* condition);
