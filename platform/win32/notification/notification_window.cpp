// SPDX-License-Identifier: MIT
// The device watcher's events on Windows: a hidden, message-only window of the detection thread,
// registered for the device-interface notifications of one class, and its message loop.
#include "win32/notification/notification_window.h"

#include <dbt.h>

#include <cstddef>
#include <cstring>

#include "win32/notification/broadcast_record.h"
#include "win32/notification/event_source.h"
#include "win32/notification/started_threads.h"
#include "seam/device_watcher.h"

const wchar_t NotificationWindowClass[] = L"USBDeviceIOClass";

namespace {

// How long a subscription waits at most for the threads its registration started: they begin
// within moments, on a busy machine too.
constexpr DWORD kRegistrationThreadsBoundMs = 2000;

// The parts of a device-interface broadcast record that the library reads.
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_classguid) == BroadcastClassOffset &&
                  offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == BroadcastPathOffset,
              "the broadcast record's layout");
static_assert(sizeof(Guid) == sizeof(GUID), "a GUID is 16 bytes");
#ifndef _WIN64
static_assert(sizeof(WNDCLASSEXW) == 48, "the window class record of 32-bit Windows");
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "the notification filter");
#endif

// All of it belongs to the detection thread: the subscription, the window procedure and the
// loop run there.
struct Notifications {
  bool classRegistered = false;
  HWND window = nullptr;
  HDEVNOTIFY registration = nullptr;
  HWND registeredWindow = nullptr;  // the window the registration sends to
  SysDeviceEvents receiver = {};
};
Notifications notifications;

// The class is registered once; a class of that name that someone else registered does not
// serve (its window procedure is not ours), so that registration fails as the system says.
bool RegisterWindowClass() {
  if (notifications.classRegistered) return true;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = USBDeviceIO_WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = NotificationWindowClass;
  notifications.classRegistered = RegisterClassExW(&windowClass) != 0;
  return notifications.classRegistered;
}

// Message-only and topmost, of no size, without menu, instance or creation parameter.
bool CreateNotificationWindow() {
  if (notifications.window != nullptr && IsWindow(notifications.window)) return true;
  notifications.window =
      CreateWindowExW(WS_EX_TOPMOST, NotificationWindowClass, NotificationWindowClass, 0, 0, 0, 0,
                      0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return notifications.window != nullptr;
}

// One registration for the window, made once. A detection thread that ended took its window
// with it; the window of the thread that replaced it needs a registration of its own.
bool RegisterForNotifications(const Guid& interfaceClass) {
  if (notifications.registration != nullptr && notifications.registeredWindow == notifications.window) return true;
  if (notifications.registration != nullptr) UnregisterDeviceNotification(notifications.registration);
  notifications.registration = nullptr;
  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(&filter.dbcc_classguid, &interfaceClass, sizeof filter.dbcc_classguid);
  ThreadSet before = StartedThreads_Existing();
  notifications.registration =
      RegisterDeviceNotificationW(notifications.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  const DWORD error = GetLastError();
  StartedThreads_AwaitBegun(before, kRegistrationThreadsBoundMs);
  StartedThreads_Release(&before);
  SetLastError(error);
  notifications.registeredWindow = notifications.window;
  return notifications.registration != nullptr;
}

// Posted by the loop to its own window before its first wait: once it is dispatched, the loop
// runs, and whatever the system sends the window's thread is taken at its next wait.
const UINT LoopRunning = WM_APP + 1;

void Deliver(WPARAM event, const unsigned char* record) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  if (record == nullptr) return;
  // The system's record gives its own size; nothing is read beyond it.
  DWORD size = 0;
  std::memcpy(&size, record, sizeof size);
  BroadcastInterface changed;
  if (!Broadcast_ReadInterface(record, size, &changed)) return;
  if (event == DBT_DEVICEARRIVAL) {
    notifications.receiver.arrived(changed.path, &changed.interfaceClass);
  } else {
    notifications.receiver.removed(changed.path);
  }
}

}  // namespace

LRESULT CALLBACK USBDeviceIO_WindowProcedure(HWND, UINT message, WPARAM event, LPARAM record) {
  if (message == WM_DEVICECHANGE || message == PostedDeviceChange)
    Deliver(event, reinterpret_cast<const unsigned char*>(record));
  if (message == LoopRunning && notifications.receiver.running != nullptr) notifications.receiver.running();
  return 1;
}

bool Sys_WatcherSubscribe(const Guid* interfaceClass, const SysDeviceEvents* events) {
  if (interfaceClass == nullptr || events == nullptr || events->arrived == nullptr ||
      events->removed == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!EventSource_Subscribing()) return false;
  notifications.receiver = *events;
  if (!RegisterWindowClass() || !CreateNotificationWindow() ||
      !RegisterForNotifications(*interfaceClass)) {
    return false;
  }
  EventSource_WindowReady(notifications.window);
  return true;
}

int Sys_WatcherRun() {
  if (notifications.window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 1;
  }
  // Without the marker the receiver hears that the loop runs from here, a moment early.
  if (!PostMessageW(notifications.window, LoopRunning, 0, 0) && notifications.receiver.running != nullptr)
    notifications.receiver.running();
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, notifications.window, 0, 0);
    if (got == 0) return 0;   // WM_QUIT
    if (got == -1) return 1;  // the system set the last error
    TranslateMessage(&message);
    DispatchMessageW(&message);
    EventSource_Dispatched(message);
  }
}
