// SPDX-License-Identifier: MIT
// The full profile: every D2XX call that the device can serve does real work, with the statuses
// D2XX hosts expect. Its call rules and the alternatives of profile.h; its device methods are
// adapter/full_profile_methods.h, with the background reader (adapter/background_reader.h).
#include "api/full_profile.h"

#include "adapter/background_reader.h"
#include "adapter/full_profile_methods.h"
#include "adapter/mirel_device.h"
#include "api/device_info_node.h"
#include "api/device_list.h"
#include "api/profile.h"
#include "device/usb_device_information.h"
#include "management/lifecycle.h"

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

// By serial number, by description, or by location (pArg1 carries the location itself). As the
// first call of the process it sets device handling up and waits for the devices found then.
FT_STATUS OpenEx(PVOID pArg1, DWORD flags, FT_HANDLE* handle) {
  const FT_STATUS prepared = MirelUsb_PrepareFirstUse();
  if (prepared != FT_OK) return prepared;
  switch (flags) {
    case FT_OPEN_BY_SERIAL_NUMBER: return FullProfile_OpenListed(SerialNumberMatches, pArg1, handle);
    case FT_OPEN_BY_DESCRIPTION: return FullProfile_OpenListed(DescriptionMatches, pArg1, handle);
    default: {
      const DWORD location = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
      return FullProfile_OpenListed(LocationMatches, &location, handle);
    }
  }
}

// A handle works only while the host holds its device open; but an open that the device's
// leaving ended (an unplug, FT_CyclePort) still awaits the host's FT_Close, which hosts make
// after a port cycle as the D2XX guide shows, and after an unplug before they open again: that
// close is made (it ends the open's session) and gives FT_OK, a close after it
// FT_INVALID_HANDLE. The background reader of a device that left while open is ended all the
// same, so that the host's event is not signalled once FT_Close has returned.
FT_STATUS CloseNotOpen(USBDeviceInformation* record) REQUIRES(record->owner->lock) {
  BackgroundReader_RequestStop(record);
  BackgroundReader_AwaitEnd(record);
  return USBDeviceIO_EndOpenThatLeft(record) ? FT_OK : FT_INVALID_HANDLE;
}

// Every device call: a handle is a device's handle while the host holds the device open, and
// FT_INVALID_HANDLE otherwise, also for a call that a close on another thread cut off, and for
// one whose request found the device gone (which makes the device gone for every later call at
// once, whether or not the platform has reported the removal yet).
constexpr DeviceCallRule kOpenDevice{FT_OK, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE,
                                     FT_INVALID_HANDLE, false};
// FT_Read and FT_Write: the same, but a transfer that the device's leaving ended keeps its own
// status (a read that brought nothing FT_IO_ERROR, a write FT_FAILED_TO_WRITE_DEVICE with the
// count that went out).
constexpr DeviceCallRule kOpenDeviceTransfer{FT_OK, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE,
                                             FT_INVALID_HANDLE, FT_INVALID_HANDLE, true};

}  // namespace

FT_STATUS FullProfile_OpenListed(DeviceMatch match, const void* key, FT_HANDLE* handle) {
  OpenOutcome outcome = OpenOutcome::NotFound;
  USBDeviceInformation* record = USBDeviceIO_OpenExclusive(match, key, &outcome);
  if (outcome == OpenOutcome::NotFound) return FT_DEVICE_NOT_FOUND;
  if (outcome == OpenOutcome::AlreadyOpen) return FT_DEVICE_NOT_OPENED;
  if (record == nullptr) return FT_IO_ERROR;
  // A device opened without having been listed works at once, with the default settings.
  MirelDevice_ConfigEnsure(record);
  *handle = MirelUsb_HandleOf(record);
  return FT_OK;
}

const ProfileSet FullProfileSet = {
    FullProfile_DeviceMethods,
    CallRules{
        /*close: the state is looked at under the device's lock (CloseNotOpen)*/
        DeviceCallRule{FT_OK, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_OK, FT_OK},
        /*transfer*/ kOpenDeviceTransfer,
        /*lineSetting*/ kOpenDevice,
        /*reset*/ kOpenDevice,
        /*modemLines*/ kOpenDevice,
        /*beyondClassic*/ kOpenDevice,
        /*searchUnserved*/ FT_OK,
        /*refusedValue*/ FT_INVALID_PARAMETER,
        /*reachableRates*/ true,
        /*twoStopBits*/ true,
        /*hostLatencyTimer*/ true,
        /*locationByValue*/ true,
        // A port cycle is a reset and a fresh enumeration: on a real bus a few hundred ms to about
        // a second for each device, the devices brought back one after another; behind the
        // emulated driver under Wine 60 to 80 ms for one, 0.5 to 2.2 s for nine on a busy machine.
        // The bound is met only by a device that never comes back.
        /*firstListWaitMs (for each device on its way back)*/ 2000,
        /*win32Calls*/ true,
    },
    OpenEx,
    CloseNotOpen,
    MirelUsb_FullDeviceInfoNodeSet,
};
