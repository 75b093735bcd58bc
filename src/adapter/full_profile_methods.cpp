// SPDX-License-Identifier: MIT
// The device methods of the full D2XX profile. See full_profile_methods.h.
#include "adapter/full_profile_methods.h"

#include "adapter/background_reader.h"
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
  MirelConfigData* config = MirelDevice_ConfigGet(device);
  const Result result = BackgroundReader_Read(device, destination, MirelConfigData_ReadTimeoutGet(config));
  MirelConfigData_ReadEndTimeSet(config, Sys_TickMs());
  *count = Buffer_CountGet(destination);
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
