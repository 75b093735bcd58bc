// SPDX-License-Identifier: MIT
// The device watcher's listing on Windows: SetupAPI's set of present devices with an interface of
// the class, and for each device the path of its first interface of that class.
#include <windows.h>

#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "seam/device_watcher.h"
#include "win32/win32_system.h"

struct SysDeviceSet {
  HDEVINFO devices;
  GUID interfaceClass;
};

namespace {

// Present devices only, listed by their device interfaces.
const DWORD kListingFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
static_assert(kListingFlags == 0x12, "present devices, by interface");

// The interface's path, asked for once for its size and once for the data; null when either
// step fails.
WideChar* InterfacePath(SysDeviceSet* set, SP_DEVICE_INTERFACE_DATA* deviceInterface) {
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set->devices, deviceInterface, nullptr, 0, &size, nullptr);
  const DWORD pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
  if (size <= pathOffset) return nullptr;
  auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(operator new(size, std::nothrow));
  if (detail == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(detail, 0, size);
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  WideChar* path = nullptr;
  if (SetupDiGetDeviceInterfaceDetailW(set->devices, deviceInterface, detail, size, nullptr, nullptr)) {
    // The path ends with the block at the latest, whatever the system wrote into it.
    const size_t capacity = (size - pathOffset) / sizeof(wchar_t);
    size_t length = 0;
    while (length < capacity && detail->DevicePath[length] != L'\0') ++length;
    path = new (std::nothrow) WideChar[length + 1];
    if (path != nullptr) {
      std::memcpy(path, detail->DevicePath, length * sizeof(WideChar));
      path[length] = 0;
    }
  }
  operator delete(detail);
  return path;
}

}  // namespace

SysDeviceSet* Sys_DeviceSetOpen(const Guid* interfaceClass) {
  if (interfaceClass == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* set = new (std::nothrow) SysDeviceSet{};
  if (set == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(&set->interfaceClass, interfaceClass, sizeof set->interfaceClass);
  set->devices = SetupDiGetClassDevsW(&set->interfaceClass, nullptr, nullptr, kListingFlags);
  if (set->devices == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    delete set;
    SetLastError(error);
    return nullptr;
  }
  return set;
}

int Sys_DeviceSetPath(SysDeviceSet* set, uint32_t index, WideChar** path) {
  if (path != nullptr) *path = nullptr;
  if (set == nullptr || path == nullptr) return -1;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  // Any failure ends the listing: past the end the system answers ERROR_NO_MORE_ITEMS.
  if (!SetupDiEnumDeviceInfo(set->devices, index, &device)) return -1;
  SP_DEVICE_INTERFACE_DATA deviceInterface = {};
  deviceInterface.cbSize = sizeof deviceInterface;
  if (!SetupDiEnumDeviceInterfaces(set->devices, &device, &set->interfaceClass, 0, &deviceInterface))
    return 0;
  *path = InterfacePath(set, &deviceInterface);
  return *path != nullptr ? 1 : 0;
}

void Sys_DevicePathFree(WideChar* path) {
  delete[] path;
}

void Sys_DeviceSetClose(SysDeviceSet* set) {
  if (set == nullptr) return;
  SetupDiDestroyDeviceInfoList(set->devices);
  delete set;
}
