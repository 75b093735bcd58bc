// SPDX-License-Identifier: MIT
// What the full D2XX profile tells a host of the devices beside the device list: FT_ListDevices,
// FT_GetDeviceInfo, FT_GetDeviceInfoDetail and FT_Rescan. In the classic profile each gives its
// fixed result.
#include <cstring>
#include <vector>

#include "api/device_call_frame.h"
#include "api/device_info_node.h"
#include "api/device_list.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "management/hotplug.h"
#include "management/registry.h"

namespace {

// The text buffers of a host: a serial number takes 16 characters, a description 64, each
// with its terminating NUL.
constexpr size_t kSerialNumberSize = 16;
constexpr size_t kDescriptionSize = 64;

// What FT_ListDevices reports of each device, from the open flag of its Flags argument.
enum class Listed { SerialNumber, Description, Location, Unknown };

Listed ListedOf(DWORD flags) {
  switch (flags & ~static_cast<DWORD>(FT_LIST_MASK)) {
    case 0:
    case FT_OPEN_BY_SERIAL_NUMBER: return Listed::SerialNumber;
    case FT_OPEN_BY_DESCRIPTION: return Listed::Description;
    case FT_OPEN_BY_LOCATION: return Listed::Location;
    default: return Listed::Unknown;
  }
}

// Writes what is listed of the device into the host's buffer: a text for a serial number or a
// description, a DWORD for a location.
void WriteListed(USBDeviceInformation* record, Listed what, void* out) {
  switch (what) {
    case Listed::SerialNumber:
      USBDeviceInformation_SerialnumberCopy(record, static_cast<char*>(out), kSerialNumberSize);
      break;
    case Listed::Description:
      USBDeviceInformation_DescriptionCopy(record, static_cast<char*>(out), kDescriptionSize);
      break;
    default: *static_cast<DWORD*>(out) = MirelUsb_LocationId(record); break;
  }
}

FT_STATUS ListByIndex(const std::vector<USBDeviceInformation*>& listed, PVOID pArg1, PVOID pArg2, Listed what) {
  if (pArg2 == nullptr) return FT_INVALID_PARAMETER;
  const uintptr_t index = reinterpret_cast<uintptr_t>(pArg1);  // the index itself, not a pointer
  if (index >= listed.size()) return FT_DEVICE_NOT_FOUND;
  WriteListed(listed[index], what, pArg2);
  return FT_OK;
}

// pArg1 holds one buffer pointer per device (texts) or one DWORD per device (locations); a list
// of text buffers ends early at a null pointer, as the host may end it. pArg2 receives the count.
FT_STATUS ListAll(const std::vector<USBDeviceInformation*>& listed, PVOID pArg1, PVOID pArg2, Listed what) {
  if (pArg1 == nullptr || pArg2 == nullptr) return FT_INVALID_PARAMETER;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (what == Listed::Location) {
      WriteListed(listed[i], what, static_cast<DWORD*>(pArg1) + i);
      continue;
    }
    char* buffer = static_cast<char**>(pArg1)[i];
    if (buffer == nullptr) break;
    WriteListed(listed[i], what, buffer);
  }
  *static_cast<DWORD*>(pArg2) = static_cast<DWORD>(listed.size());
  return FT_OK;
}

}  // namespace

extern "C" {

// FT_LIST_NUMBER_ONLY (pArg1: the count), FT_LIST_BY_INDEX (pArg1: the index; pArg2: the
// buffer) and FT_LIST_ALL (pArg1: the buffers; pArg2: the count), of serial numbers (also when
// no open flag is given), descriptions or locations. Lists as FT_CreateDeviceInfoList does.
MIREL_EXPORT FT_STATUS WINAPI FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags) {
  const FT_STATUS unserved = ProfileSet_Active().rules.searchUnserved;
  if (unserved != FT_OK) return unserved;
  const DWORD mode = Flags & static_cast<DWORD>(FT_LIST_MASK);
  const Listed what = ListedOf(Flags);
  if (what == Listed::Unknown) return FT_INVALID_PARAMETER;
  if (mode != FT_LIST_NUMBER_ONLY && mode != FT_LIST_BY_INDEX && mode != FT_LIST_ALL) return FT_INVALID_PARAMETER;
  if (mode == FT_LIST_NUMBER_ONLY && pArg1 == nullptr) return FT_INVALID_PARAMETER;
  const FT_STATUS prepared = MirelUsb_PrepareDeviceList();
  if (prepared != FT_OK) return prepared;
  const std::vector<USBDeviceInformation*> listed = MirelUsb_ListedDevices();
  if (mode == FT_LIST_NUMBER_ONLY) {
    *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(listed.size());
    return FT_OK;
  }
  return mode == FT_LIST_BY_INDEX ? ListByIndex(listed, pArg1, pArg2, what) : ListAll(listed, pArg1, pArg2, what);
}

// Of an open device: its type, ID, serial number and description; a null pointer is skipped.
MIREL_EXPORT FT_STATUS WINAPI FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, LPDWORD lpdwID,
                                               PCHAR SerialNumber, PCHAR Description, LPVOID) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (lpftDevice != nullptr) *lpftDevice = MirelUsb_DeviceType(call.record);
  if (lpdwID != nullptr) *lpdwID = MirelUsb_DeviceId(call.record);
  if (SerialNumber != nullptr) USBDeviceInformation_SerialnumberCopy(call.record, SerialNumber, kSerialNumberSize);
  if (Description != nullptr) USBDeviceInformation_DescriptionCopy(call.record, Description, kDescriptionSize);
  return FT_OK;
}

// One node of the device list, field by field, as FT_GetDeviceInfoList fills it in the full
// profile; a null pointer is skipped. An index past the list gives FT_DEVICE_NOT_FOUND.
MIREL_EXPORT FT_STATUS WINAPI FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType,
                                                     LPDWORD lpdwID, LPDWORD lpdwLocId, LPVOID lpSerialNumber,
                                                     LPVOID lpDescription, FT_HANDLE* pftHandle) {
  const FT_STATUS unserved = ProfileSet_Active().rules.searchUnserved;
  if (unserved != FT_OK) return unserved;
  const std::vector<USBDeviceInformation*> listed = MirelUsb_ListedDevices();
  if (dwIndex >= listed.size()) return FT_DEVICE_NOT_FOUND;
  FT_DEVICE_LIST_INFO_NODE node;
  MirelUsb_FullDeviceInfoNodeSet(listed[dwIndex], &node);
  if (lpdwFlags != nullptr) *lpdwFlags = node.Flags;
  if (lpdwType != nullptr) *lpdwType = node.Type;
  if (lpdwID != nullptr) *lpdwID = node.ID;
  if (lpdwLocId != nullptr) *lpdwLocId = node.LocId;
  if (lpSerialNumber != nullptr) std::memcpy(lpSerialNumber, node.SerialNumber, sizeof node.SerialNumber);
  if (lpDescription != nullptr) std::memcpy(lpDescription, node.Description, sizeof node.Description);
  if (pftHandle != nullptr) *pftHandle = node.ftHandle;
  return FT_OK;
}

// Lists the present devices again, as the set-up does: a device whose arrival the detection
// thread missed is found. Devices already known keep their state.
MIREL_EXPORT FT_STATUS WINAPI FT_Rescan(void) {
  const FT_STATUS unserved = ProfileSet_Active().rules.searchUnserved;
  if (unserved != FT_OK) return unserved;
  const FT_STATUS prepared = MirelUsb_PrepareDeviceList();
  if (prepared != FT_OK) return prepared;
  MODULE_LOCK_GUARD();
  USBDeviceIO_GetAllUSBDevices();
  return FT_OK;
}

}  // extern "C"
