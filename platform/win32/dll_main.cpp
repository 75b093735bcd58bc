// SPDX-License-Identifier: MIT
// The entry point of MirelUsb.dll. Device handling is set up by the first call that needs it;
// the entry only tells the notification window's subscription which threads have begun to run
// (notification/started_threads.h), so that it can wait for the threads its registration starts.
#include <windows.h>

#include "win32/notification/started_threads.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) StartedThreads_Reporting();
  if (reason == DLL_THREAD_ATTACH) StartedThreads_Begun();
  return TRUE;
}
