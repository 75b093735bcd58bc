// SPDX-License-Identifier: MIT
// The entry frame of the handle-taking exports. See device_call_frame.h.
#include "api/device_call_frame.h"

#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "runtime/access.h"
#include "runtime/definitions.h"
#include "management/hotplug.h"
#include "management/lifecycle.h"
#include "management/registry.h"

namespace {

DeviceCall Ended(FT_STATUS status) { return DeviceCall{status, nullptr, DeviceMethods{}, 0}; }

// The statuses of a driver request or a pipe transfer that failed: what a device that left gives.
bool FailedOnTheDevice(FT_STATUS status) { return status == FT_IO_ERROR || status == FT_FAILED_TO_WRITE_DEVICE; }

}  // namespace

DeviceCall DeviceCall_Enter(FT_HANDLE handle, const DeviceCallRule& rule, bool argumentsValid) {
  if (rule.unserved != FT_OK) return Ended(rule.unserved);
  auto* header = static_cast<ObjectHeader*>(handle);
  // Only a header that the registry holds is read at all; device headers live for the process.
  if (MirelUsb_StatusFromResult(USBDeviceIO_TestUsbDeviceInformationPointer(header)) != FT_OK) {
    return Ended(FT_INVALID_HANDLE);
  }
  if (!argumentsValid) return Ended(FT_INVALID_HANDLE);
  if (Definitions_Compare(header->className, USBDeviceInformationClass.name, 0) != 0) {
    return Ended(rule.wrongClass);
  }
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  if (record == nullptr) return Ended(rule.noRecord);
  // Taken before the state: a close and an open between the two move it on.
  const uint32_t session = USBDeviceInformation_OpenSessionGet(record);
  if (rule.notOpen != FT_OK && USBDeviceInformation_DeviceStateGet(record) != DeviceState::Open) {
    return Ended(rule.notOpen);
  }
  DeviceCall call{FT_OK, record, DeviceMethods{}, session};
  USBDeviceInformation_DeviceMethodsCopy(record, &call.methods);
  return call;
}

FT_STATUS DeviceCall_End(const DeviceCall& call, const DeviceCallRule& rule, FT_STATUS status) {
  if (status == FT_OK) return status;
  if (rule.closedMeanwhile != FT_OK && USBDeviceInformation_OpenSessionGet(call.record) != call.session) {
    return rule.closedMeanwhile;
  }
  if (rule.leftMeanwhile == FT_OK) return status;
  const bool deviceFailed = FailedOnTheDevice(status);
  if (!USBDeviceIO_DepartureMet(call.record, call.session, deviceFailed)) return status;
  return deviceFailed && rule.deviceFailureStands ? status : rule.leftMeanwhile;
}
