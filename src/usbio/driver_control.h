// SPDX-License-Identifier: MIT
// The driver control interface: every control request of the generic vendor USB driver goes
// through USBDeviceIO_IOCTL, and the functions here build the records of driver_ioctl.h for the
// requests that the lifecycle, the device methods and the exports send. They take no lock of
// their own; each request blocks the calling thread until the driver answers.
#pragma once
#include <cstdint>
#include "device/usb_device_information.h"
#include "runtime/results.h"
#include "seam/driver_ioctl.h"
#include "seam/types.h"

// The trace level of what the transport does for the host's calls: each vendor request (here)
// and each pipe transfer (io_handler.cpp), above the level of the calls themselves.
constexpr int32_t kTransportTraceLevel = 8;

// Sends one request. ResultOk on success; ResultMissing for no handle (nothing is sent);
// ResultDriverFailed when the driver refuses or fails it, after the error report and a level-7
// trace. *returned (may be none) is set to 0
// first and then receives the number of output bytes the driver wrote.
Result USBDeviceIO_IOCTL(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                         void* output, uint32_t outputSize, uint32_t* returned);

// Opens the device handle on the record's path (read and write access and sharing) and stores
// it, closing the previous one; then checks that the driver answers a configuration read.
// ResultMissing for no record or when the open failed; otherwise the result of that read.
Result USBDeviceIO_OpenDevice(USBDeviceInformation* device);

// *configuration (may be none) is set to 0 first and receives the value only on success.
// ResultMissing for no handle, else the request's result.
Result USBDeviceIO_GetConfiguration(SysHandle handle, uint8_t* configuration);

// Brings the device to configuration value 1: read; unconfigure when above 1; read again; done
// when that read gives 1, else send the caller's request. ResultMissing when either argument is
// missing.
Result USBDeviceIO_SetConfiguration(SysHandle handle, const ConfigurationRequest* request);

// The record of one vendor request (flags 0x00010000, vendor type, device recipient).
VendorRequestRecord USBDeviceIO_VendorRequestRecord(uint8_t request, uint16_t value, uint16_t index);
// Sends one vendor request with no data stage. ResultMissing for no handle, else the request's
// result.
Result USBDeviceIO_VendorRequest(SysHandle handle, uint8_t request, uint16_t value, uint16_t index);
// Sends one vendor request whose data stage comes from the device: at most `size` bytes of its
// answer into `answer`, and their number into *got (set to 0 first). ResultMissing for no handle
// (nothing is sent), else the request's result.
Result USBDeviceIO_VendorRequestIn(SysHandle handle, uint8_t request, uint16_t value, uint16_t index, void* answer,
                                   uint16_t size, uint32_t* got);

// A new handle on the record's path, with the caller's access and sharing, bound to the pipe of
// the endpoint address; the caller owns it (cancel, then close). None when the open failed
// (reported), when it gave none or the record's own device handle, or when the binding failed
// (the new handle is then cancelled and closed).
SysHandle USBDeviceIO_EndpointHandle(USBDeviceInformation* device, uint8_t endpoint, uint32_t access,
                                     uint32_t share);

// Reads the device descriptor and stores it when exactly 18 bytes came back; any other length is
// dropped with ResultOk. ResultMissing for no record, else the request's or the setter's result.
Result USBDeviceIO_GetDeviceDescriptor(USBDeviceInformation* device);

// Stores the device's location as the platform gives it for the record's path
// (Sys_DriverLocationId; 0 where it gives none). ResultMissing for no record.
Result USBDeviceIO_ReadLocation(USBDeviceInformation* device);
// The string descriptor of that index as a new narrow text (release it with
// Definitions_FreeText), or none for no record, a failed request or a malformed answer.
char* USBDeviceIO_GetStringDescriptor(USBDeviceInformation* device, uint8_t index);
