// SPDX-License-Identifier: MIT
// The device methods of the full D2XX profile: the DeviceMethods table that the registrations
// give their devices when the host chose the full profile (api/profile.h). Where the profiles
// agree it holds the classic methods (mirel_device.h: SetTimeouts); where they differ,
// these, each a classic method and what the full profile adds to it:
//   Write    the classic write, and the comm events' "last byte went out";
//   Open     the pipes (MirelDevice_Open), then the background reader (background_reader.h);
//   Close    the reader ended around the classic close, so that no host event is signalled after;
//   Read     from the reader's receive buffer, with the read timeout as the inter-byte timeout;
//   Prepare  the product string read as the device's description (the classic table has none);
//   Reset    the classic reset, then the receive buffer emptied as the device's buffers are.
#pragma once
#include <cstdint>
#include "adapter/read_deadline.h"
#include "device/device_methods.h"
#include "runtime/results.h"

struct Buffer;
struct USBDeviceInformation;

// The table: FullProfile_Open, FullProfile_Close, FullProfile_Read, FullProfile_Write,
// MirelDevice_SetTimeouts, FullProfile_Prepare, FullProfile_Reset; Spare stays empty.
DeviceMethods FullProfile_DeviceMethods();

// MirelDevice_Open, then BackgroundReader_Start, whose failure fails the open.
Result FullProfile_Open(USBDeviceInformation* device);
// Asks the background reader to end (disarming the host's event), runs MirelDevice_Close (whose
// destruction of the reader pipe cancels the reader's transfer), then waits for the reader's
// thread. MirelDevice_Close's result.
Result FullProfile_Close(USBDeviceInformation* device);
// Moves up to the destination's free space from the receive buffer (FullProfile_ReadFor, with
// the configuration record's read timeout as the inter-byte timeout). *count = the destination's
// byte count. ResultMissing for a missing argument or a device without a reader.
Result FullProfile_Read(USBDeviceInformation* device, Buffer* destination, uint32_t* count);
// The one read of the full profile, for every rule of when it returns: BackgroundReader_Read
// with the deadline (and its ended and endMark), then the write gap from the end of the read,
// as after a classic read.
Result FullProfile_ReadFor(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                           bool* ended = nullptr, const uint32_t* endMark = nullptr);
// MirelDevice_Write; when every byte went out, the comm events hear that the last one did.
Result FullProfile_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written);
// Gives the device its product string as its description when its device descriptor names one
// (kept as it was when not). ResultOk: a device without a readable product string is served all
// the same.
Result FullProfile_Prepare(USBDeviceInformation* device);
// MirelDevice_Reset; when the device took it, the receive buffer is emptied too.
Result FullProfile_Reset(USBDeviceInformation* device);
