// The device watcher, for now without device listing or notifications: no device set can be
// had, a subscription succeeds without delivering anything, and the event loop is the thread's
// plain message loop, which ends on WM_QUIT.
#include "seam/device_watcher.h"
#include "win32_seam.h"

SysDeviceSet* Sys_DeviceSetOpen(const Guid*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

int Sys_DeviceSetPath(SysDeviceSet*, uint32_t, WideChar** path) {
  if (path != nullptr) *path = nullptr;
  return -1;
}

void Sys_DevicePathFree(WideChar*) {}

void Sys_DeviceSetClose(SysDeviceSet*) {}

bool Sys_WatcherSubscribe(const Guid*, const SysDeviceEvents*) {
  return true;
}

int Sys_WatcherRun() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return 0;    // WM_QUIT
    if (got == -1) return 1;   // the system set the last error
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
