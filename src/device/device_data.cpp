// SPDX-License-Identifier: MIT
#include "device/device_data.h"

#include <cstddef>
#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Skips the literal at *cursor; false when the text does not continue with it.
bool SkipLiteral(const char** cursor, const char* literal) {
  size_t length = std::strlen(literal);
  if (std::strncmp(*cursor, literal, length) != 0) return false;
  *cursor += length;
  return true;
}

// Reads a run of hexadecimal digits at *cursor, keeping the low 16 bits; false when there is none.
bool ScanHex16(const char** cursor, uint16_t* value) {
  const char* text = *cursor;
  uint16_t result = 0;
  while (HexDigit(*text) >= 0) {
    // Older digits shift out at the top: "12345" ends as 0x2345, so a long run cannot overflow.
    result = static_cast<uint16_t>((result << 4) | HexDigit(*text));
    ++text;
  }
  if (text == *cursor) return false;
  *cursor = text;
  *value = result;
  return true;
}

}  // namespace

bool DeviceData_DeviceDescriptor(const uint8_t* bytes, uint32_t returned, uint32_t capacity,
                                 uint8_t out[DeviceDescriptorSize]) {
  if (bytes == nullptr || out == nullptr) return false;
  if (returned != DeviceDescriptorSize || capacity < DeviceDescriptorSize) return false;
  std::memcpy(out, bytes, DeviceDescriptorSize);
  return true;
}

bool DeviceData_StringDescriptorText(const uint8_t* bytes, uint32_t returned, uint32_t capacity,
                                     WideChar* out, size_t outCapacity) {
  if (out == nullptr || outCapacity == 0) return false;
  // Emptied before the checks, so every refusal below leaves a terminated text.
  out[0] = 0;
  if (bytes == nullptr || returned <= 2 || returned > capacity) return false;
  if (bytes[1] != DescriptorTypeString || bytes[0] != returned) return false;
  size_t units = 0;
  // The + 1 keeps a place for the terminator: with outCapacity 4 at most three units are stored.
  for (uint32_t i = 2; i < returned && units + 1 < outCapacity; i += 2) {
    uint16_t high = i + 1 < returned ? bytes[i + 1] : 0;
    WideChar unit = static_cast<WideChar>(bytes[i] | (high << 8));
    if (unit == 0) break;
    out[units++] = unit;
  }
  out[units] = 0;
  return true;
}

void DeviceData_ScanVidPid(const char* part, uint16_t* vid, uint16_t* pid) {
  uint16_t vendor = 0;
  uint16_t product = 0;
  const char* cursor = part;
  // "VID_0403&PID_6001" gives 0x0403 and 0x6001; "VID_0403" alone fails at the second literal and
  // leaves product 0.
  if (cursor != nullptr && SkipLiteral(&cursor, "VID_") && ScanHex16(&cursor, &vendor) &&
      SkipLiteral(&cursor, "&PID_")) {
    ScanHex16(&cursor, &product);
  }
  if (vid != nullptr) *vid = vendor;
  if (pid != nullptr) *pid = product;
}

uint32_t DeviceData_PipeCount(const ConfigurationInfo* info, uint32_t returned) {
  if (info == nullptr) return 0;
  const uint32_t bytes = returned < sizeof *info ? returned : static_cast<uint32_t>(sizeof *info);
  const uint32_t first = static_cast<uint32_t>(offsetof(ConfigurationInfo, pipes));
  // The test keeps the unsigned subtraction from wrapping when the answer ends before the pipes;
  // the division drops a partly returned record.
  const uint32_t whole = bytes > first ? (bytes - first) / static_cast<uint32_t>(sizeof(PipeInfo)) : 0;
  return info->pipeCount < whole ? info->pipeCount : whole;
}
