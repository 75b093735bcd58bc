// SPDX-License-Identifier: MIT
// Device changes for the Windows tests: device-interface broadcast records as the system sends
// them with WM_DEVICECHANGE, sent to a notification window, and the library's notification window
// found among those of every process under the Wine server.
#pragma once
#include <windows.h>

#include <dbt.h>

#include <cstring>
#include <string>
#include <vector>

#include "seam/driver_ioctl.h"
#include "seam/types.h"

// The interface class of the Mirel devices, in the system's type.
inline GUID MirelClass() {
  const Guid mirel = MIREL_INTERFACE_CLASS_INIT;
  GUID result;
  std::memcpy(&result, &mirel, sizeof result);
  return result;
}

// The record of an interface path, with the size it gives itself (the whole record by default).
inline std::vector<unsigned char> BroadcastRecord(const std::wstring& path,
                                                  const GUID& interfaceClass = MirelClass()) {
  const size_t pathOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  std::vector<unsigned char> bytes(pathOffset + (path.size() + 1) * sizeof(wchar_t), 0);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  record->dbcc_size = static_cast<DWORD>(bytes.size());
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = interfaceClass;
  std::memcpy(record->dbcc_name, path.c_str(), path.size() * sizeof(wchar_t));
  return bytes;
}

// Sends a device change to the window and returns its answer.
inline LRESULT SendDeviceChange(HWND window, WPARAM event, std::vector<unsigned char>* record) {
  const LPARAM parameter = record == nullptr ? 0 : reinterpret_cast<LPARAM>(record->data());
  return SendMessageW(window, WM_DEVICECHANGE, event, parameter);
}

// The next notification window after `after` (or the first, for null) that belongs to this
// process: test programs run side by side under one Wine server, and each sees the others' windows.
inline HWND NextOwnNotificationWindow(HWND after) {
  HWND window = after;
  while ((window = FindWindowExW(HWND_MESSAGE, window, L"USBDeviceIOClass", nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

// The library's notification window, once it exists: waits for it up to ten seconds, else null.
inline HWND AwaitNotificationWindow() {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    HWND window = NextOwnNotificationWindow(nullptr);
    if (window != nullptr) return window;
    Sleep(10);
  }
  return nullptr;
}
