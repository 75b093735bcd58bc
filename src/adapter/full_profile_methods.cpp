// SPDX-License-Identifier: MIT
// The device methods of the full D2XX profile. See full_profile_methods.h.
#include "adapter/full_profile_methods.h"

#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "containers/buffer.h"
#include "device/usb_device_information.h"
#include "runtime/definitions.h"
#include "seam/kernel.h"
#include "usbio/driver_control.h"

namespace {

// Where the device descriptor names its product string.
constexpr uint32_t kProductStringIndexAt = 15;

}  // namespace

DeviceMethods FullProfile_DeviceMethods() {
  DeviceMethods methods = MirelDevice_Methods();
  methods.Open = FullProfile_Open;
  methods.Close = FullProfile_Close;
  methods.Read = FullProfile_Read;
  methods.Write = FullProfile_Write;
  methods.Prepare = FullProfile_Prepare;
  methods.Reset = FullProfile_Reset;
  return methods;
}

Result FullProfile_Open(USBDeviceInformation* device) {
  const Result result = MirelDevice_Open(device);
  return result == ResultOk ? BackgroundReader_Start(device) : result;
}

Result FullProfile_Close(USBDeviceInformation* device) {
  BackgroundReader_RequestStop(device);
  const Result result = MirelDevice_Close(device);
  BackgroundReader_AwaitEnd(device);
  return result;
}

Result FullProfile_Read(USBDeviceInformation* device, Buffer* destination, uint32_t* count) {
  if (device == nullptr || destination == nullptr || count == nullptr) return ResultMissing;
  const uint32_t timeoutMs = MirelConfigData_ReadTimeoutGet(MirelDevice_ConfigGet(device));
  const Result result = FullProfile_ReadFor(device, destination, ReadDeadline_ForInterByteTimeout(timeoutMs));
  *count = Buffer_CountGet(destination);
  return result;
}

Result FullProfile_ReadFor(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                           bool* ended, const uint32_t* endMark) {
  const Result result = BackgroundReader_Read(device, destination, deadline, ended, endMark);
  MirelConfigData_ReadEndTimeSet(MirelDevice_ConfigGet(device), Sys_TickMs());
  return result;
}

Result FullProfile_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written) {
  const Result result = MirelDevice_Write(device, bytes, length, written);
  if (result == ResultOk) CommEvents_TransmitEmpty(BackgroundReader_CommEvents(device));
  return result;
}

Result FullProfile_Prepare(USBDeviceInformation* device) {
  uint8_t descriptor[18] = {};
  USBDeviceInformation_DeviceDescriptorCopy(device, descriptor);
  if (descriptor[kProductStringIndexAt] == 0) return ResultOk;
  char* product = USBDeviceIO_GetStringDescriptor(device, descriptor[kProductStringIndexAt]);
  USBDeviceInformation_DescriptionSet(device, product);
  Definitions_FreeText(product);
  return ResultOk;
}

Result FullProfile_Reset(USBDeviceInformation* device) {
  const Result result = MirelDevice_Reset(device);
  if (result == ResultOk) BackgroundReader_Drop(device);
  return result;
}
