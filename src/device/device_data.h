// SPDX-License-Identifier: MIT
// The parsing of data that comes from a device or its driver: descriptor answers and the ids in
// an interface path. Plain functions over caller buffers, so that they can be checked in
// isolation with any bytes and any claimed lengths; none of them reads past a bound it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include "seam/driver_ioctl.h"
#include "seam/types.h"

enum : uint32_t {
  DeviceDescriptorSize = 18,
  DeviceDescriptorSerialIndex = 16,  // the byte that names the serial-number string
  DescriptorTypeDevice = 1,
  DescriptorTypeString = 3,
};

// A device descriptor answer: true, and the 18 bytes copied to out, only when the driver
// returned exactly 18 bytes and they lie within the capacity of bytes.
bool DeviceData_DeviceDescriptor(const uint8_t* bytes, uint32_t returned, uint32_t capacity,
                                 uint8_t out[DeviceDescriptorSize]);

// A string descriptor answer: accepted only when more than 2 bytes came back, within capacity,
// byte 1 is DescriptorTypeString and byte 0 (the descriptor's length) equals the returned count.
// Then the UTF-16LE text from byte 2 up to the returned count (a last odd byte counts as a unit
// with a zero high byte) or its first zero unit goes to out, cut to outCapacity - 1 units and
// always terminated. False, with out empty (when it has room), for anything else.
bool DeviceData_StringDescriptorText(const uint8_t* bytes, uint32_t returned, uint32_t capacity,
                                     WideChar* out, size_t outCapacity);

// The ids in the second part of an interface path, read as "VID_%x&PID_%x" on the zero-terminated
// text: each number is its run of hexadecimal digits cut to the low 16 bits. A number that cannot
// be read is 0, and so is everything after it; a part that does not begin with "VID_" gives 0
// for both.
void DeviceData_ScanVidPid(const char* part, uint16_t* vid, uint16_t* pid);

// The number of pipe records in a configuration-information answer of `returned` bytes: the
// count it gives, cut to the records that lie wholly within the returned bytes and the record.
uint32_t DeviceData_PipeCount(const ConfigurationInfo* info, uint32_t returned);
