// SPDX-License-Identifier: MIT
// The device watcher's listing on Windows: SetupAPI's set of present devices with an interface of
// the class, and for each device the path of its first interface of that class. And where the
// device behind such a path is plugged in.
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <new>

#include "seam/device_watcher.h"
#include "seam/driver_port.h"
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

namespace {

// The device instance behind an interface path: the system names an interface by its device's
// instance id, each backslash made a '#', then "#{class}": "\\?\USB#VID_0403&PID_8C70#SN1#{...}"
// is an interface of "USB\VID_0403&PID_8C70\SN1". False when the path has not that form or the id
// does not fit.
bool InstanceOfPath(const WideChar* path, wchar_t* instance, size_t capacity) {
  const wchar_t* text = SystemText(path);
  if (std::wcsncmp(text, L"\\\\?\\", 4) == 0) text += 4;
  const wchar_t* end = std::wcsstr(text, L"#{");
  if (end == nullptr || end == text || static_cast<size_t>(end - text) >= capacity) return false;
  size_t length = 0;
  for (; text + length < end; ++length) instance[length] = text[length] == L'#' ? L'\\' : text[length];
  instance[length] = 0;
  return true;
}

// The number after `tag` in the text, or -1 when the tag is missing or no digit follows it.
long NumberAfter(const wchar_t* text, const wchar_t* tag) {
  const wchar_t* at = std::wcsstr(text, tag);
  if (at == nullptr) return -1;
  at += std::wcslen(tag);
  if (*at < L'0' || *at > L'9') return -1;
  long number = 0;
  for (; *at >= L'0' && *at <= L'9' && number < 0x10000; ++at) number = number * 10 + (*at - L'0');
  return number;
}

// The system's location text of a USB device, as its hub driver gives it ("Port_#0002.Hub_#0001":
// the port on its hub and the hub's number), as the hub's number times 0x100 plus the port: the
// form of the Linux backends (the bus number times 0x100 plus the port chain) for a device on a
// hub's port. 0 for any other text.
uint32_t LocationFromText(const wchar_t* text) {
  const long port = NumberAfter(text, L"Port_#");
  const long hub = NumberAfter(text, L"Hub_#");
  if (port <= 0 || port > 0xFF || hub < 0 || hub > 0xFFFF) return 0;
  return static_cast<uint32_t>(hub) << 8 | static_cast<uint32_t>(port);
}

}  // namespace

// The location that the system keeps for the device behind the path (SPDRP_LOCATION_INFORMATION),
// read through its instance: one registry look-up, where a listing of the interface class would
// cost one for every device of the class (and the system opens no interface from its path alone
// on every version). The system keeps it also for a device that has left: its last place.
uint32_t Sys_DriverLocationId(const WideChar* path) {
  wchar_t instance[MAX_DEVICE_ID_LEN];
  if (path == nullptr || !InstanceOfPath(path, instance, MAX_DEVICE_ID_LEN)) return 0;
  HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return 0;
  uint32_t location = 0;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  wchar_t text[64] = {};
  if (SetupDiOpenDeviceInfoW(set, instance, nullptr, 0, &device) &&
      SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_LOCATION_INFORMATION, nullptr,
                                        reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t), nullptr)) {
    location = LocationFromText(text);
  }
  SetupDiDestroyDeviceInfoList(set);
  return location;
}
