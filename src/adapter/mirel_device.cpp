// SPDX-License-Identifier: MIT
// The device methods: opening and closing the pipes, the driver timeout and the reset. The data
// transfers are in mirel_device_transfer.cpp. See mirel_device.h.
#include "adapter/mirel_device.h"

#include "adapter/mirel_config_data.h"
#include "containers/list.h"
#include "device/usb_device_information.h"
#include "runtime/definitions.h"
#include "seam/driver_port.h"
#include "device/device_data.h"
#include "usbio/driver_control.h"
#include "usbio/in_transfer.h"
#include "usbio/io_handler.h"

namespace {

constexpr uint8_t kEndpointIn = 0x80;
constexpr int32_t kTraceDriverRequests = 7;
constexpr uint8_t kVendorReset = 0;
constexpr uint16_t kResetValues[] = {0, 1, 2};  // reset, purge the receive side, purge the transmit side

IOHandler* FirstHandler(List* list) {
  ListElement* first = List_GetElementAtIndex(list, 0);
  return first != nullptr ? IOHandler_FromHeader(first->element) : nullptr;
}

// Whether the pipe's transfers can be split into packets: every bulk or interrupt packet carries
// the device's status bytes (in_transfer.h), so packets that have no room for data besides them
// (a maximum packet size of 0, 1 or 2) leave no way to find where the data is.
bool PacketsSplit(const PipeInfo& pipe) {
  if (pipe.pipeType != PipeTypeBulk && pipe.pipeType != PipeTypeInterrupt) return true;
  return InTransfer_PacketsCarryData(pipe.maxPacketSize);
}

// Refuses a configuration with a pipe whose transfers cannot be split, before any pipe is bound.
bool PipesSplit(const ConfigurationInfo& info, uint32_t pipeCount) {
  for (uint32_t i = 0; i < pipeCount; ++i) {
    if (PacketsSplit(info.pipes[i])) continue;
    Definitions_Trace(DEFINITIONS_HERE(), "a pipe reports a maximum packet size without room for data: not opened",
                      kTraceDriverRequests);
    return false;
  }
  return true;
}

// Binds one pipe: a new handle on the device's path bound to the endpoint, wrapped in a handler
// that joins the reader or the writer list.
Result BindPipe(USBDeviceInformation* device, const PipeInfo& pipe) {
  const uint32_t transferSize = MirelDevice_PipeTransferSize(pipe);
  if (transferSize == 0) return ResultDriverFailed;
  const bool in = (pipe.endpointAddress & kEndpointIn) != 0;
  const SysHandle handle = USBDeviceIO_EndpointHandle(device, pipe.endpointAddress,
                                                      in ? SYS_ACCESS_READ : SYS_ACCESS_WRITE,
                                                      in ? SYS_SHARE_READ : SYS_SHARE_WRITE);
  if (handle == nullptr) return ResultDriverFailed;
  ObjectHeader* header = IOHandler_Create();
  if (header == nullptr) {
    Sys_DriverCancel(handle);
    Sys_DriverClose(handle);
    return ResultNoMemory;
  }
  IOHandler* handler = IOHandler_FromHeader(header);
  const Result initialised = IOHandler_Init(handler, handle, transferSize, in ? "USS Reader" : "USS Writer");
  // Every IN packet of a transfer begins with the device's status bytes.
  IOHandler_PacketSizeSet(handler, pipe.maxPacketSize);
  List* list = in ? USBDeviceInformation_ReaderListGet(device) : USBDeviceInformation_WriterListGet(device);
  const Result added = List_Add(list, header);
  if (added != ResultOk) {
    IOHandler_Destroy(&header);  // not in a list: nobody else would close its pipe
    return added;
  }
  return initialised;
}

}  // namespace

DeviceMethods MirelDevice_Methods() {
  DeviceMethods methods{};
  methods.Open = MirelDevice_Open;
  methods.Close = MirelDevice_Close;
  methods.Read = MirelDevice_Read;
  methods.Write = MirelDevice_Write;
  methods.SetTimeouts = MirelDevice_SetTimeouts;
  methods.Reset = MirelDevice_Reset;
  return methods;
}

Result MirelDevice_Open(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  ConfigurationRequest request{};
  request.word0 = 0;
  request.word1 = 1;
  request.groups[0] = 0;
  request.groups[1] = 0;
  request.transferSize = 4096;
  return USBDeviceIO_OpenPipes(&request, device);
}

Result USBDeviceIO_OpenPipes(const ConfigurationRequest* request, USBDeviceInformation* device) {
  if (request == nullptr || device == nullptr) return ResultMissing;
  const SysHandle handle = USBDeviceInformation_UsbHandleGet(device);
  Result result = USBDeviceIO_SetConfiguration(handle, request);
  if (result != ResultOk) return result;
  ConfigurationInfo info{};
  uint32_t returned = 0;
  result = USBDeviceIO_IOCTL(handle, IoctlGetConfigurationInfo, nullptr, 0, &info, sizeof info, &returned);
  // The count is the driver's word: only the entries that it returned and the record holds count.
  const uint32_t pipeCount = result == ResultOk ? DeviceData_PipeCount(&info, returned) : 0;
  if (!PipesSplit(info, pipeCount)) return ResultDriverFailed;
  for (uint32_t i = 0; i < pipeCount && result == ResultOk; ++i) result = BindPipe(device, info.pipes[i]);
  return result;
}

uint32_t MirelDevice_PipeTransferSize(const PipeInfo& pipe) {
  const uint32_t packet = pipe.maxPacketSize;
  // The device's word sizes every handler's buffer: it is taken only up to what this device
  // ever needs.
  const uint32_t transfer = pipe.maxTransferSize < kLargestTransfer ? pipe.maxTransferSize : kLargestTransfer;
  if (pipe.pipeType != PipeTypeBulk && pipe.pipeType != PipeTypeInterrupt) return packet;
  return packet != 0 ? transfer - transfer % packet : transfer;
}

Result MirelDevice_Close(USBDeviceInformation* device) {
  List* writers = USBDeviceInformation_WriterListGet(device);
  if (writers == nullptr) return ResultMissing;
  List* readers = USBDeviceInformation_ReaderListGet(device);
  // A read under way (the full profile's reader thread waits in one) ends while the writers go.
  IOHandler_BeginCloseAll(readers);
  IOHandler_DestroyAll(writers);
  if (readers == nullptr) return ResultMissing;
  IOHandler_DestroyAll(readers);
  return ResultOk;
}

Result MirelDevice_SetTimeouts(USBDeviceInformation* device, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  if (device == nullptr) return ResultMissing;
  MirelConfigData* config = MirelDevice_ConfigGet(device);
  MirelConfigData_ReadTimeoutSet(config, readTimeoutMs);
  MirelConfigData_WriteTimeoutSet(config, writeTimeoutMs);
  const SysHandle handle = USBDeviceInformation_UsbHandleGet(device);
  if (handle == nullptr) return ResultMissing;
  DeviceParameters parameters{};
  uint32_t returned = 0;
  const Result read = USBDeviceIO_IOCTL(handle, IoctlGetDeviceParameters, nullptr, 0, &parameters,
                                        sizeof parameters, &returned);
  if (read != ResultOk) return read;
  parameters.timeoutMs = readTimeoutMs > writeTimeoutMs ? readTimeoutMs : writeTimeoutMs;
  return USBDeviceIO_IOCTL(handle, IoctlSetDeviceParameters, &parameters, sizeof parameters, nullptr, 0, &returned);
}

Result MirelDevice_Reset(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  const SysHandle handle = USBDeviceInformation_UsbHandleGet(device);
  for (uint16_t value : kResetValues) {
    const Result result = USBDeviceIO_VendorRequest(handle, kVendorReset, value, 0);
    if (result != ResultOk) return result;
  }
  return ResultOk;
}

// The configuration record is offered to a record that still has none: of two threads listing at
// once one sets it, and the other's is destroyed, so that neither replaces (and so frees) one that
// a third thread is already using. Once set, it is never replaced. No lock is taken: a listing
// does not wait for the device's lock, which an open or a close holds for its whole run.
MirelConfigData* MirelDevice_ConfigEnsure(USBDeviceInformation* device) {
  if (device == nullptr) return nullptr;
  if (USBDeviceInformation_SpecialDevSettingGet(device) == nullptr) {
    ObjectHeader* config = MirelConfigData_New();
    if (config != nullptr && !USBDeviceInformation_SpecialDevSettingOffer(device, config)) Access_DestroyObject(config);
  }
  return MirelDevice_ConfigGet(device);
}

MirelConfigData* MirelDevice_ConfigGet(USBDeviceInformation* device) {
  ObjectHeader* setting = USBDeviceInformation_SpecialDevSettingGet(device);
  if (!Access_IsInstance(setting, MirelConfigDataClass.name)) return nullptr;
  return static_cast<MirelConfigData*>(setting->instance);
}

IOHandler* MirelDevice_ReaderGet(USBDeviceInformation* device) {
  return FirstHandler(USBDeviceInformation_ReaderListGet(device));
}

IOHandler* MirelDevice_WriterGet(USBDeviceInformation* device) {
  return FirstHandler(USBDeviceInformation_WriterListGet(device));
}

IOHandler* MirelDevice_ReaderAcquire(USBDeviceInformation* device) {
  return IOHandler_AcquireFirst(USBDeviceInformation_ReaderListGet(device));
}

IOHandler* MirelDevice_WriterAcquire(USBDeviceInformation* device) {
  return IOHandler_AcquireFirst(USBDeviceInformation_WriterListGet(device));
}
