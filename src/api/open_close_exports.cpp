// SPDX-License-Identifier: MIT
// Opening a listed device and closing it. The classic set opens by serial number only and hands
// an open device out again; the full profile opens by serial number, description, location or
// index, opens a device once, and gives a device opened without listing its configuration record.
#include "adapter/background_reader.h"
#include "adapter/mirel_device.h"
#include "api/device_call_frame.h"
#include "api/device_info_node.h"
#include "api/device_list.h"
#include "api/export.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "management/lifecycle.h"
#include "management/setup.h"

namespace {

bool DescriptionMatches(USBDeviceInformation* record, const void* description) {
  return USBDeviceInformation_DescriptionEquals(record, static_cast<const char*>(description));
}
bool SerialNumberMatches(USBDeviceInformation* record, const void* serialNumber) {
  return USBDeviceInformation_SerialnumberEquals(record, static_cast<const char*>(serialNumber));
}
bool LocationMatches(USBDeviceInformation* record, const void* location) {
  return MirelUsb_LocationId(record) == *static_cast<const DWORD*>(location);
}
bool IsRecord(USBDeviceInformation* record, const void* wanted) { return record == wanted; }

// The full profile's open: FT_DEVICE_NOT_FOUND when no listed device matches, FT_DEVICE_NOT_OPENED
// when it is open already, FT_IO_ERROR when it failed to open.
FT_STATUS OpenFull(DeviceMatch match, const void* key, FT_HANDLE* pHandle) {
  OpenOutcome outcome = OpenOutcome::NotFound;
  USBDeviceInformation* record = USBDeviceIO_OpenExclusive(match, key, &outcome);
  if (outcome == OpenOutcome::NotFound) return FT_DEVICE_NOT_FOUND;
  if (outcome == OpenOutcome::AlreadyOpen) return FT_DEVICE_NOT_OPENED;
  // A device whose Open method failed was torn down on the way and comes back without a handle.
  if (record == nullptr || USBDeviceInformation_UsbHandleGet(record) == nullptr) return FT_IO_ERROR;
  // A device opened without having been listed works at once, with the default settings.
  MirelDevice_ConfigEnsure(record);
  *pHandle = MirelUsb_HandleOf(record);
  return FT_OK;
}

FT_STATUS OpenExFull(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
  switch (Flags) {
    case FT_OPEN_BY_SERIAL_NUMBER: return OpenFull(SerialNumberMatches, pArg1, pHandle);
    case FT_OPEN_BY_DESCRIPTION: return OpenFull(DescriptionMatches, pArg1, pHandle);
    default: {
      // By location, pArg1 carries the location itself.
      const DWORD location = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
      return OpenFull(LocationMatches, &location, pHandle);
    }
  }
}

}  // namespace

extern "C" {

// The statuses are returned directly, not through the status mapping. A null argument gives
// FT_INVALID_PARAMETER, except a location of 0 when opening by location (full profile).
MIREL_EXPORT FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
  const bool full = D2xxProfile_IsFull();
  const bool byLocation = full && Flags == FT_OPEN_BY_LOCATION;
  if ((pArg1 == nullptr && !byLocation) || pHandle == nullptr) return FT_INVALID_PARAMETER;
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER && Flags != FT_OPEN_BY_DESCRIPTION && Flags != FT_OPEN_BY_LOCATION) {
    return FT_INVALID_PARAMETER;
  }
  *pHandle = nullptr;
  if (full) return OpenExFull(pArg1, Flags, pHandle);
  // The classic set opens by serial number only.
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_IO_ERROR;
  USBDeviceInformation* record = USBDeviceIO_OpenBySerialNumber(static_cast<const char*>(pArg1));
  // A device whose Open method failed was torn down on the way and comes back without a handle.
  if (record == nullptr || USBDeviceInformation_UsbHandleGet(record) == nullptr) return FT_IO_ERROR;
  *pHandle = MirelUsb_HandleOf(record);
  return FT_OK;
}

// Full profile: by index into the device list (the order of FT_GetDeviceInfoList). The classic
// set opens nothing and leaves the caller's handle variable as it was.
MIREL_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
  if (!D2xxProfile_IsFull()) return FT_NOT_SUPPORTED;
  if (pHandle == nullptr) return FT_INVALID_PARAMETER;
  *pHandle = nullptr;
  const std::vector<USBDeviceInformation*> listed = MirelUsb_ListedDevices();
  if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= listed.size()) return FT_DEVICE_NOT_FOUND;
  return OpenFull(IsRecord, listed[static_cast<size_t>(deviceNumber)], pHandle);
}

// Closing runs the Close method and takes the device back to the ready state; the chain ends
// by listing the device once more, which reports ResultAlreadyListed and so FT_OK. The classic set closes a
// device in any state; the full profile only an open one (FT_INVALID_HANDLE otherwise), and in
// every case ends the background reader first, so that the host's event is not signalled once
// FT_Close has returned.
MIREL_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
  D2xxProfile_Get();
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Close);
  if (call.status != FT_OK) return D2xxProfile_IsFull() ? FT_STATUS{FT_INVALID_HANDLE} : call.status;
  ACCESS_GUARD(call.record);  // two closes at once: the second finds the device closed
  if (D2xxProfile_IsFull() && USBDeviceInformation_DeviceStateGet(call.record) != DeviceState::Open) {
    BackgroundReader_RequestStop(call.record);
    BackgroundReader_AwaitEnd(call.record);
    return FT_INVALID_HANDLE;
  }
  return MirelUsb_StatusFromResult(USBDeviceIO_ChangeDeviceState(call.record, DeviceState::Closing));
}

}  // extern "C"
