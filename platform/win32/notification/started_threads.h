// SPDX-License-Identifier: MIT
// The threads that the registration for device notifications starts in the process, and the
// wait until they have begun to run. Under Wine the registration starts a thread of the system's
// own; a process that ends while such a thread is still being made (a host that lists devices and
// returns from main at once) is killed by a segmentation fault in Wine's thread start. So the
// subscription returns only once every thread that its registration started runs.
//
// A thread runs once it has called the DLL entry points with DLL_THREAD_ATTACH: dll_main.cpp
// reports that here. A program that links the backend without that entry point gets no reports
// and does not wait.
#pragma once
#include "win32/win32_system.h"

// The threads of the process at one moment, by id.
struct ThreadSet {
  DWORD* ids = nullptr;
  size_t count = 0;
};

// From the DLL entry: DLL_PROCESS_ATTACH (the starts of threads are reported from now on) and
// DLL_THREAD_ATTACH (on the thread that has begun).
void StartedThreads_Reporting();
void StartedThreads_Begun();

// The threads of the process now; an empty set when the system cannot list them.
ThreadSet StartedThreads_Existing();
void StartedThreads_Release(ThreadSet* set);

// Waits, at most boundMs, until every thread of the process that is not in `before` has begun to
// run or has ended. Returns at once when the starts are not reported.
void StartedThreads_AwaitBegun(const ThreadSet& before, DWORD boundMs);
