// SPDX-License-Identifier: MIT
#include "usbio/driver_control.h"

#include <cstdio>

#include "runtime/definitions.h"
#include "runtime/diagnostics_settings.h"
#include "seam/driver_port.h"
#include "device/device_data.h"

namespace {

const uint32_t kRequestTypeVendor = 2;
const uint32_t kRecipientDevice = 0;

// Opens the record's path as an existing file; none (nothing opened) when it has no path.
SysHandle OpenPath(USBDeviceInformation* device, uint32_t access, uint32_t share) {
  // None and SYS_INVALID_HANDLE mean different things to the callers: none says that no open was
  // tried, SYS_INVALID_HANDLE that the driver refused one. USBDeviceIO_EndpointHandle reports only
  // the second.
  WideChar* path = Definitions_ToWide(USBDeviceInformation_PathGet(device));
  if (path == nullptr) return nullptr;
  SysHandle handle = Sys_DriverOpen(path, access, share);
  Definitions_FreeWide(path);
  return handle;
}

// Sends IoctlGetDescriptor on the record's device handle into the zero-filled buffer.
Result RequestDescriptor(USBDeviceInformation* device, uint8_t type, uint8_t index,
                         uint8_t (&buffer)[DescriptorBufferSize], uint32_t* returned) {
  DescriptorRequest request = {0, type, index, 0};
  return USBDeviceIO_IOCTL(USBDeviceInformation_UsbHandleGet(device), IoctlGetDescriptor, &request,
                           sizeof request, buffer, sizeof buffer, returned);
}

}  // namespace

Result USBDeviceIO_IOCTL(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                         void* output, uint32_t outputSize, uint32_t* returned) {
  uint32_t ignored = 0;
  // A caller without interest in the count still gives the driver a valid place to write it.
  if (returned == nullptr) returned = &ignored;
  *returned = 0;
  if (handle == nullptr) return ResultMissing;
  if (Sys_DriverControl(handle, code, input, inputSize, output, outputSize, returned)) return ResultOk;
  Definitions_ShowLastError(DEFINITIONS_HERE());
  Definitions_Trace(DEFINITIONS_HERE(), nullptr, 7);
  return ResultDriverFailed;
}

Result USBDeviceIO_OpenDevice(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  SysHandle handle = OpenPath(device, SYS_ACCESS_READ | SYS_ACCESS_WRITE, SYS_SHARE_READ | SYS_SHARE_WRITE);
  USBDeviceInformation_UsbHandleSet(device, handle);
  // The check uses what the record holds after the setter, not the raw result of the open, which
  // may be SYS_INVALID_HANDLE.
  handle = USBDeviceInformation_UsbHandleGet(device);
  if (handle == nullptr) return ResultMissing;
  return USBDeviceIO_GetConfiguration(handle, nullptr);
}

Result USBDeviceIO_GetConfiguration(SysHandle handle, uint8_t* configuration) {
  if (configuration != nullptr) *configuration = 0;
  // Read into a local, so a failed request leaves the caller's value at 0. USBDeviceIO_OpenDevice
  // passes no destination and needs only the result.
  uint8_t value = 0;
  Result result = USBDeviceIO_IOCTL(handle, IoctlGetConfiguration, nullptr, 0, &value, sizeof value, nullptr);
  if (result == ResultOk && configuration != nullptr) *configuration = value;
  return result;
}

Result USBDeviceIO_SetConfiguration(SysHandle handle, const ConfigurationRequest* request) {
  if (handle == nullptr || request == nullptr) return ResultMissing;
  uint8_t configuration = 0;
  // The result is not looked at: a failed read leaves 0, which skips the unconfigure step, and the
  // second read decides. For example, 2 leads to an unconfigure; if the next read gives 0, the
  // caller's request is sent. A device already at 1 is read twice and sent nothing.
  USBDeviceIO_GetConfiguration(handle, &configuration);
  if (configuration > 1) USBDeviceIO_IOCTL(handle, IoctlUnconfigure, nullptr, 0, nullptr, 0, nullptr);
  // Must be read again, since the unconfigure request may have changed the value or failed. A
  // failed read gives 0 here too, so the set request is still tried.
  Result result = USBDeviceIO_GetConfiguration(handle, &configuration);
  if (configuration == 1) return result;
  return USBDeviceIO_IOCTL(handle, IoctlSetConfiguration, request, sizeof *request, nullptr, 0, nullptr);
}

VendorRequestRecord USBDeviceIO_VendorRequestRecord(uint8_t request, uint16_t value, uint16_t index) {
  return VendorRequestRecord{VendorRequestFlags, kRequestTypeVendor, kRecipientDevice, 0, request, value, index};
}

Result USBDeviceIO_VendorRequest(SysHandle handle, uint8_t request, uint16_t value, uint16_t index) {
  VendorRequestRecord record = USBDeviceIO_VendorRequestRecord(request, value, index);
  const Result result = USBDeviceIO_IOCTL(handle, IoctlVendorRequest, &record, sizeof record, nullptr, 0, nullptr);
  if (Definitions_TraceMayWrite(kTransportTraceLevel) && Definitions_TraceWanted(kTransportTraceLevel)) {
    char text[80];
    std::snprintf(text, sizeof text, "vendor request %u, value 0x%04x, index 0x%04x: %s", request, value, index,
                  result == ResultOk ? "done" : "failed");
    Definitions_Trace(DEFINITIONS_HERE(), text, kTransportTraceLevel);
  }
  return result;
}

Result USBDeviceIO_VendorRequestIn(SysHandle handle, uint8_t request, uint16_t value, uint16_t index, void* answer,
                                   uint16_t size, uint32_t* got) {
  VendorRequestRecord record = USBDeviceIO_VendorRequestRecord(request, value, index);
  record.requestFlags |= VendorRequestDataToHost;
  return USBDeviceIO_IOCTL(handle, IoctlVendorRequest, &record, sizeof record, answer, size, got);
}

SysHandle USBDeviceIO_EndpointHandle(USBDeviceInformation* device, uint8_t endpoint, uint32_t access,
                                     uint32_t share) {
  if (device == nullptr) return nullptr;
  SysHandle handle = OpenPath(device, access, share);
  if (handle == SYS_INVALID_HANDLE) {
    Definitions_ShowLastError(DEFINITIONS_HERE());
    return nullptr;
  }
  // The record's own device handle is not closed here, because the record still owns it.
  if (handle == nullptr || handle == USBDeviceInformation_UsbHandleGet(device)) return nullptr;
  if (USBDeviceIO_IOCTL(handle, IoctlBindPipe, &endpoint, sizeof endpoint, nullptr, 0, nullptr) == ResultOk) {
    return handle;
  }
  // From here on nobody else knows the new handle, so it must be released before none is returned.
  Sys_DriverCancel(handle);
  Sys_DriverClose(handle);
  return nullptr;
}

Result USBDeviceIO_GetDeviceDescriptor(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  uint8_t buffer[DescriptorBufferSize] = {};
  uint32_t returned = 0;
  Result result = RequestDescriptor(device, DescriptorTypeDevice, 0, buffer, &returned);
  if (result != ResultOk) return result;
  uint8_t descriptor[DeviceDescriptorSize];
  // The driver's count is passed along with the buffer size, so the check can weigh one against
  // the other. On a wrong length the setter is not called and the record keeps the descriptor it
  // had.
  if (!DeviceData_DeviceDescriptor(buffer, returned, sizeof buffer, descriptor)) return ResultOk;
  return USBDeviceInformation_DeviceDescriptorSet(device, descriptor);
}

Result USBDeviceIO_ReadLocation(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  WideChar* path = Definitions_ToWide(USBDeviceInformation_PathGet(device));
  const uint32_t location = path != nullptr ? Sys_DriverLocationId(path) : 0;
  Definitions_FreeWide(path);
  return USBDeviceInformation_LocationIdSet(device, location);
}

char* USBDeviceIO_GetStringDescriptor(USBDeviceInformation* device, uint8_t index) {
  if (device == nullptr) return nullptr;
  uint8_t buffer[DescriptorBufferSize] = {};
  uint32_t returned = 0;
  if (RequestDescriptor(device, DescriptorTypeString, index, buffer, &returned) != ResultOk) return nullptr;
  // A string descriptor is at most 255 bytes long: at most 127 units of text follow its header.
  WideChar text[128];
  if (!DeviceData_StringDescriptorText(buffer, returned, sizeof buffer, text, sizeof text / sizeof text[0])) {
    return nullptr;
  }
  // The conversion is given no length, so the text must be terminated; the narrow copy is needed
  // because the array ends with this call.
  return Definitions_ToNarrow(text);
}
