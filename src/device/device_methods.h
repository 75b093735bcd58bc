// SPDX-License-Identifier: MIT
// DeviceMethods: the eight operations that a registration gives the devices it matches. The
// table is always held and handed on by value, so the functions it points to must live as long
// as the library. Any slot may be empty; each caller says what an empty slot means for it.
#pragma once
#include <cstdint>
#include "runtime/results.h"

struct USBDeviceInformation;
struct Buffer;

// Open, Close, Prepare, Spare and Reset take the device record alone.
typedef Result (*DeviceActionMethod)(USBDeviceInformation* device);
// Reads into the buffer (its capacity is the number of bytes wanted); *count receives how many
// bytes it holds afterwards.
typedef Result (*DeviceReadMethod)(USBDeviceInformation* device, Buffer* destination, uint32_t* count);
// Writes length bytes; *written receives how many went out.
typedef Result (*DeviceWriteMethod)(USBDeviceInformation* device, const void* bytes, uint32_t length,
                                    uint32_t* written);
typedef Result (*DeviceSetTimeoutsMethod)(USBDeviceInformation* device, uint32_t readTimeoutMs,
                                          uint32_t writeTimeoutMs);

struct DeviceMethods {
  DeviceActionMethod Open;              // a ready device is opened for the host
  DeviceActionMethod Close;             // the host closes it, or an open device loses its registration
  DeviceReadMethod Read;                // FT_Read, only while the device is open
  DeviceWriteMethod Write;              // FT_Write, only while the device is open
  DeviceSetTimeoutsMethod SetTimeouts;  // FT_SetTimeouts, only while the device is open
  DeviceActionMethod Prepare;           // optional step after the acquire and Reset
  DeviceActionMethod Spare;             // never called
  DeviceActionMethod Reset;             // FT_ResetDevice; required by the acquire step
};
