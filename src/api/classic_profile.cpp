// SPDX-License-Identifier: MIT
// The classic profile: the twelve working functions of the classic set, every other D2XX
// function a fixed result. Its call rules and the alternatives of profile.h; its device methods
// are the Mirel device's own (adapter/mirel_device.h).
#include "adapter/mirel_device.h"
#include "api/device_info_node.h"
#include "api/profile.h"
#include "device/usb_device_information.h"
#include "management/setup.h"

namespace {

// Opens by serial number only, and hands an open device out again.
FT_STATUS OpenEx(PVOID pArg1, DWORD flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_IO_ERROR;
  USBDeviceInformation* record = USBDeviceIO_OpenBySerialNumber(static_cast<const char*>(pArg1));
  if (record == nullptr) return FT_IO_ERROR;
  *handle = MirelUsb_HandleOf(record);
  return FT_OK;
}

// Closing runs the same transition in any state.
FT_STATUS CloseInAnyState(USBDeviceInformation*) { return FT_OK; }

}  // namespace

// FT_INVALID_ARGS stands for ResultMissing (a missing object or method) through the status
// mapping; FT_INVALID_HANDLE is returned directly. A call that a close on another thread cuts
// off reports what its work gave (a read that brought no byte: FT_IO_ERROR).
const ProfileSet ClassicProfileSet = {
    MirelDevice_Methods,
    CallRules{
        /*close: the lifecycle decides what closing a device that is not open means*/
        DeviceCallRule{FT_OK, FT_INVALID_ARGS, FT_INVALID_ARGS, FT_OK, FT_OK},
        /*transfer*/ DeviceCallRule{FT_OK, FT_INVALID_ARGS, FT_INVALID_ARGS, FT_INVALID_ARGS, FT_OK},
        /*lineSetting*/ DeviceCallRule{FT_OK, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_OK},
        /*reset: a listed device is reset whether it is open or not*/
        DeviceCallRule{FT_OK, FT_INVALID_HANDLE, FT_INVALID_ARGS, FT_OK, FT_OK},
        /*modemLines: answered like a handle that names no device*/
        DeviceCallRule{FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_OK},
        /*beyondClassic*/
        DeviceCallRule{FT_NOT_SUPPORTED, FT_NOT_SUPPORTED, FT_NOT_SUPPORTED, FT_NOT_SUPPORTED, FT_OK},
        /*searchUnserved*/ FT_NOT_SUPPORTED,
        /*refusedValue*/ FT_INVALID_HANDLE,
        /*reachableRates: 300 to 115200 but 14400*/ false,
        /*twoStopBits: the stop bits are not examined; the device always runs one*/ false,
        /*hostLatencyTimer: request 9 always carries 16*/ false,
        /*locationByValue*/ false,
        /*firstListWaitMs*/ 0,
        /*win32Calls*/ false,
    },
    OpenEx,
    CloseInAnyState,
    MirelUsb_DeviceInfoNodeSet,
};
