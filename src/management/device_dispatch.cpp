// SPDX-License-Identifier: MIT
// Dispatch to the device methods of an open device. See device_dispatch.h.
#include "management/device_dispatch.h"

#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "management/lifecycle.h"

namespace {

// The methods of an open device, copied under its lock (another thread may be matching it).
// False, with an empty table, when the record is missing or the device is not open.
bool OpenDeviceMethods(USBDeviceInformation* record, DeviceMethods* methods) {
  *methods = DeviceMethods{};
  if (record == nullptr || USBDeviceInformation_DeviceStateGet(record) != DeviceState::Open) return false;
  return USBDeviceInformation_DeviceMethodsCopy(record, methods) == ResultOk;
}

}  // namespace

Result USBDeviceIO_SetTimeouts(USBDeviceInformation* record, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  DeviceMethods methods;
  if (!OpenDeviceMethods(record, &methods) || methods.SetTimeouts == nullptr) return ResultMissing;
  return methods.SetTimeouts(record, readTimeoutMs, writeTimeoutMs);
}
