// SPDX-License-Identifier: MIT
// Opening a listed device and closing it, and the port cycle that ends an open as an unplug does. How a device is found and opened is the profile's
// (ProfileSet::openEx): the classic set opens by serial number only and hands an open device out
// again; the full profile opens by serial number, description, location or index, opens a device
// once, and gives a device opened without listing its configuration record.
#include "api/device_call_frame.h"
#include "api/device_list.h"
#include "api/export.h"
#include "api/full_profile.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "management/lifecycle.h"
#include "management/setup.h"

namespace {

bool IsRecord(USBDeviceInformation* record, const void* wanted) { return record == wanted; }

}  // namespace

extern "C" {

// The statuses are returned directly, not through the status mapping. A null argument gives
// FT_INVALID_PARAMETER, except a location of 0 when the profile opens by location.
MIREL_EXPORT FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
  const ProfileSet& profile = ProfileSet_Active();
  const bool byLocation = profile.rules.locationByValue && Flags == FT_OPEN_BY_LOCATION;
  if ((pArg1 == nullptr && !byLocation) || pHandle == nullptr) return FT_INVALID_PARAMETER;
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER && Flags != FT_OPEN_BY_DESCRIPTION && Flags != FT_OPEN_BY_LOCATION) {
    return FT_INVALID_PARAMETER;
  }
  *pHandle = nullptr;
  return profile.openEx(pArg1, Flags, pHandle);
}

// By index into the device list (the order of FT_GetDeviceInfoList); as the first call of the
// process it sets device handling up and waits for the devices found then. The classic set opens
// nothing and leaves the caller's handle variable as it was.
MIREL_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
  const ProfileSet& profile = ProfileSet_Active();
  if (profile.rules.searchUnserved != FT_OK) return profile.rules.searchUnserved;
  if (pHandle == nullptr) return FT_INVALID_PARAMETER;
  *pHandle = nullptr;
  const FT_STATUS prepared = MirelUsb_PrepareFirstUse();
  if (prepared != FT_OK) return prepared;
  const std::vector<USBDeviceInformation*> listed = MirelUsb_ListedDevices();
  if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= listed.size()) return FT_DEVICE_NOT_FOUND;
  return FullProfile_OpenListed(IsRecord, listed[static_cast<size_t>(deviceNumber)], pHandle);
}

// Closing runs the Close method and takes the device back to the ready state; the chain ends
// by listing the device once more, which reports ResultAlreadyListed and so FT_OK. What closing
// a device that is not open does is the profile's (ProfileSet::closeNotOpen), decided under the
// device's lock: two closes at once, the second finds the device closed.
MIREL_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
  const ProfileSet& profile = ProfileSet_Active();
  const DeviceCall call = DeviceCall_Enter(ftHandle, profile.rules.close);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  if (USBDeviceInformation_DeviceStateGet(call.record) != DeviceState::Open) {
    const FT_STATUS refused = profile.closeNotOpen(call.record);
    if (refused != FT_OK) return refused;
  }
  return MirelUsb_StatusFromResult(USBDeviceIO_ChangeDeviceState(call.record, DeviceState::Closing));
}

// The driver cycles the device's port (full profile only): the device leaves and comes back. The
// host's open ends as at an unplug (the handle names no open device); once the device is listed
// again it opens as before, with the same handle. A refused cycle leaves the device open.
MIREL_EXPORT FT_STATUS WINAPI FT_CyclePort(FT_HANDLE ftHandle) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  // The device may have left since the entry looked.
  if (USBDeviceInformation_DeviceStateGet(call.record) != DeviceState::Open) return FT_INVALID_HANDLE;
  return DeviceCall_End(call, rule, MirelUsb_StatusFromResult(USBDeviceIO_CyclePort(call.record)));
}

}  // extern "C"
