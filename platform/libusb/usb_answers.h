// SPDX-License-Identifier: MIT
// What libusb hands back, read into the driver's records and counts: plain functions over
// libusb's values that need no device, so that they can be checked with any values (the fuzz
// target libusb_answers). libusb parses the device's own bytes; these take its word only as far
// as the records and buffers they fill allow.
#pragma once
#include <libusb.h>

#include "seam/driver_ioctl.h"

namespace mirelusb {

enum : uint32_t {
  kReportedTransferSize = 4096,  // USB descriptors carry none: what the Windows driver reports
  kEnglishUS = 0x0409,
};

// The language of the device's strings: the first of its language table, of which `got` bytes
// came back; US English when the table is not a whole string descriptor of one language.
uint16_t Answers_FirstLanguage(const uint8_t* table, int got);
// The setting whose endpoints are the device's pipes: interface 0, alternate setting 0; null
// when the configuration has none.
const libusb_interface_descriptor* Answers_PipeSetting(const libusb_config_descriptor& config);
// The configuration record of a configuration: one pipe record per endpoint of its pipe setting,
// as many as the record holds.
ConfigurationInfo Answers_ConfigurationInfo(const libusb_config_descriptor& config);
// The byte count of a finished transfer or control request into a buffer of `size` bytes:
// libusb's length, never below 0 and never beyond the buffer.
uint32_t Answers_Count(int length, uint32_t size);

}  // namespace mirelusb
