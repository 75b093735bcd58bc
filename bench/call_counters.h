// SPDX-License-Identifier: MIT
// Counts of the process's allocations and system mutex acquisitions, for the benchmark's
// per-round-trip counters. The counting build of the C library's entry points (call_counters.cpp)
// only counts between CallCounters_Start and CallCounters_Stop, so that timed loops pay nothing
// but one relaxed load per call.
#pragma once
#include <cstdint>

struct CallCounts {
  uint64_t allocations = 0;  // malloc, calloc and realloc calls (operator new included)
  uint64_t mutexLocks = 0;   // pthread_mutex_lock calls: the library's and the simulator's mutexes
};

// False where the counting entry points are not built (another C library): the counts stay 0.
bool CallCounters_Available();
void CallCounters_Start();
// The counts since CallCounters_Start; counting stops.
CallCounts CallCounters_Stop();
