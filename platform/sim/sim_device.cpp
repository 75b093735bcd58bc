#include "sim/sim_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mirelsim {
namespace {

enum : uint8_t { kDeviceDescriptorType = 1, kStringDescriptorType = 3 };
enum : uint8_t { kVendorReset = 0, kVendorLatencyTimer = 9 };
enum : uint16_t { kResetAll = 0, kPurgeReceive = 1, kPurgeTransmit = 2 };

uint16_t DescriptorKey(uint8_t type, uint8_t index) { return static_cast<uint16_t>(type << 8 | index); }

void PutWord(std::vector<uint8_t>* bytes, uint16_t value) {
  bytes->push_back(static_cast<uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> DeviceDescriptor(uint16_t vid, uint16_t pid, bool hasSerial) {
  std::vector<uint8_t> d = {18, kDeviceDescriptorType};
  PutWord(&d, 0x0200);  // USB 2.0
  d.insert(d.end(), {0, 0, 0, 8});  // class, subclass, protocol per interface; control packet 8
  PutWord(&d, vid);
  PutWord(&d, pid);
  PutWord(&d, 0x0600);  // device release
  const uint8_t serialIndex = hasSerial ? uint8_t{kSerialStringIndex} : uint8_t{0};
  d.insert(d.end(), {0, 0, serialIndex, 1});  // no manufacturer or product string; one configuration
  return d;
}

// A string descriptor of ASCII text in UTF-16LE.
std::vector<uint8_t> StringDescriptor(const std::string& text) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), kStringDescriptorType};
  for (unsigned char c : text) PutWord(&d, c);
  return d;
}

}  // namespace

bool SerialFits(const char* serial) { return !serial || std::strlen(serial) <= kMaxSerialLength; }

SimDevice::SimDevice(int deviceId, uint16_t vendor, uint16_t product, const char* serialText)
    : id(deviceId), vid(vendor), pid(product) {
  SetSerial(serialText);
  char narrow[96];
  std::snprintf(narrow, sizeof narrow,
                "\\\\?\\usb#vid_%04x&pid_%04x#sim%04d#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}", vid, pid,
                id);
  path.assign(narrow, narrow + std::strlen(narrow));
  PipeInfo in{PipeTypeBulk, 4096, 64, 0x81, {}};
  PipeInfo out{PipeTypeBulk, 4096, 64, 0x02, {}};
  pipes = {in, out};
  ResetForArrival();
}

void SimDevice::ResetForArrival() {
  configuration = 0;
  acquired = false;
  parameters = DeviceParameters{1, kDefaultTimeoutMs};
  latencyMs = kDefaultLatencyMs;
  toHost.clear();
  fromHost.clear();
}

void SimDevice::SetSerial(const char* text) {
  hasSerial = text != nullptr;
  serial = text ? text : "";
}

void SimDevice::QueueToHost(const uint8_t* bytes, size_t count) {
  for (size_t at = 0; at < count; at += kPacketDataBytes) {
    size_t n = std::min<size_t>(kPacketDataBytes, count - at);
    toHost.emplace_back(bytes + at, bytes + at + n);
  }
}

bool SimDevice::DescriptorAnswer(uint8_t type, uint8_t index, std::vector<uint8_t>* answer) const {
  auto override = descriptorOverrides.find(DescriptorKey(type, index));
  if (override != descriptorOverrides.end()) {
    *answer = override->second;
    return true;
  }
  if (type == kDeviceDescriptorType && index == 0) {
    *answer = DeviceDescriptor(vid, pid, hasSerial);
    return true;
  }
  if (type == kStringDescriptorType && index == 0) {
    *answer = {4, kStringDescriptorType, 0x09, 0x04};  // one language: English (US)
    return true;
  }
  if (type == kStringDescriptorType && index == kSerialStringIndex && hasSerial) {
    *answer = StringDescriptor(serial);
    return true;
  }
  return false;  // the device stalls every other request
}

const PipeInfo* SimDevice::FindPipe(uint8_t endpoint) const {
  for (const PipeInfo& pipe : pipes)
    if (pipe.endpointAddress == endpoint) return &pipe;
  return nullptr;
}

void SimDevice::PerformVendorRequest(uint8_t request, uint16_t value, uint16_t index) {
  vendorLog.push_back(MirelSimVendorRequest{request, value, index});
  if (request == kVendorReset) {
    if (value == kResetAll || value == kPurgeReceive) toHost.clear();
    if (value == kResetAll || value == kPurgeTransmit) fromHost.clear();
  } else if (request == kVendorLatencyTimer) {
    latencyMs = std::max<uint32_t>(1, value & 0xFF);  // the timer counts 1 to 255 ms
  }
}

}  // namespace mirelsim
