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
#include "usbio/io_handler.h"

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
  const Result result = FullProfile_ReadFor(device, destination, ReadDeadline_ForTimeout(timeoutMs));
  *count = Buffer_CountGet(destination);
  return result;
}

Result FullProfile_ReadFor(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                           bool* ended, const uint32_t* endMark) {
  const Result result = BackgroundReader_Read(device, destination, deadline, ended, endMark);
  MirelConfigData_ReadEndTimeSet(MirelDevice_ConfigGet(device), Sys_TickMs());
  return result;
}

Result FullProfile_WriteWithin(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t limitMs,
                               uint32_t* written, WriteStop* stop, const uint32_t* endMark) {
  if (stop != nullptr) *stop = WriteStop::None;
  if (written != nullptr) *written = 0;
  // An empty write is refused as the classic one is: it sends nothing.
  if (device == nullptr || bytes == nullptr || written == nullptr || length == 0) return ResultMissing;
  MirelConfigData* config = MirelDevice_ConfigGet(device);
  IOHandler* writer = MirelDevice_WriterAcquire(device);
  const uint32_t transferSize = IOHandler_TransferSizeGet(writer);
  if (config == nullptr || writer == nullptr || transferSize == 0) {
    IOHandler_Release(writer);
    return writer == nullptr || config == nullptr ? ResultMissing : ResultShortWrite;
  }
  WriteWatchEntry watched{};
  WriteWatch_Begin(&watched, device, writer, limitMs, endMark);
  const auto* from = static_cast<const uint8_t*>(bytes);
  Result result = ResultOk;
  uint32_t failure = 0;  // the system's reason for the last failed transfer
  while (*written < length && WriteWatch_Stop(&watched) == WriteStop::None) {
    WaitForWrite(config);
    const uint32_t chunk = length - *written < transferSize ? length - *written : transferSize;
    // On the writer's lock, so that the count read back is this transfer's.
    ACCESS_GUARD(writer);
    result = IOHandler_WriteBytes(writer, from + *written, chunk);
    *written += IOHandler_LastCountGet(writer);
    if (result == ResultOk) continue;
    // A transfer that the driver's request timeout ended is not the write's end: that is the
    // write's own limit (or none).
    failure = Sys_LastErrorGet();
    if (failure != SYS_ERROR_WAIT_TIMEOUT || IOHandler_IsClosing(writer)) break;
    result = ResultOk;
  }
  const WriteStop why = WriteWatch_Finish(&watched);
  // A pipe that closes under the write (an unplug) fails it, whatever else stopped it.
  const bool stopped = why != WriteStop::None && !IOHandler_IsClosing(writer);
  IOHandler_Release(writer);
  if (stop != nullptr) *stop = why;
  if (result == ResultOk && *written == length) CommEvents_TransmitEmpty(BackgroundReader_CommEvents(device));
  if (stopped) return ResultOk;
  // The calls since the failed transfer (the watch's, the pipe's) must not hide its reason.
  if (result != ResultOk) Sys_LastErrorSet(failure);
  return result;
}

Result FullProfile_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written) {
  const uint32_t timeoutMs = MirelConfigData_WriteTimeoutGet(MirelDevice_ConfigGet(device));
  return FullProfile_WriteWithin(device, bytes, length, timeoutMs == 0 ? kNoTimeLimit : timeoutMs, written, nullptr);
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
