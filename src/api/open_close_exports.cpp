// Opening a listed device by its serial number, and closing it.
#include "api/device_call_frame.h"
#include "api/export.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "usbio/lifecycle.h"
#include "usbio/setup.h"

extern "C" {

// The statuses are returned directly, not through the status mapping.
MIREL_EXPORT FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
  D2xxProfile_Get();
  if (pArg1 == nullptr || pHandle == nullptr) return FT_INVALID_PARAMETER;
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER && Flags != FT_OPEN_BY_DESCRIPTION && Flags != FT_OPEN_BY_LOCATION) {
    return FT_INVALID_PARAMETER;
  }
  *pHandle = nullptr;
  // Opening by description or by location is not served.
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_IO_ERROR;
  USBDeviceInformation* record = USBDeviceIO_OpenBySerialNumber(static_cast<const char*>(pArg1));
  // A device whose Open method failed was torn down on the way and comes back without a handle.
  if (record == nullptr || USBDeviceInformation_UsbHandleGet(record) == nullptr) return FT_IO_ERROR;
  *pHandle = USBDeviceInformation_HeaderGet(record);
  return FT_OK;
}

// Closing runs the Close method and takes the device back to the ready state; the chain ends
// by listing the device once more, which reports 15 and so FT_OK.
MIREL_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
  D2xxProfile_Get();
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Close);
  if (call.status != FT_OK) return call.status;
  return MirelUsb_StatusFromResult(USBDeviceIO_ChangeDeviceState(call.record, DeviceState::Closing));
}

}  // extern "C"
