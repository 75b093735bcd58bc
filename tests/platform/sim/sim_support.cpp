// SPDX-License-Identifier: MIT
#include "sim_support.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace simtest {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Keeps the low byte of each unit, so only text below 0x100 survives the trip through Wide and
// back.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

std::string ExpectedPath(int id, const char* vidPid) {
  char text[128];
  // The id is padded to four digits: 7 gives sim0007.
  std::snprintf(text, sizeof text, "\\\\?\\usb#%s#sim%04d#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}", vidPid, id);
  return text;
}

std::u16string PathOf(int id) { return Wide(simdevices::PathOf(id)); }

SysHandle OpenDevice(int id) { return Sys_DriverOpen(PathOf(id).c_str(), kReadWrite, kShareBoth); }

// Call it straight after the request, since a later system call may replace the last error.
uint32_t ErrorOf(bool ok) { return ok ? 0 : Sys_LastErrorGet(); }

Outcome Control(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
                uint32_t outputSize) {
  // A start value other than 0 lets a test tell a count set to 0 from one left untouched.
  uint32_t returned = 0xDEAD;
  bool ok = Sys_DriverControl(handle, code, input, inputSize, output, outputSize, &returned);
  return Outcome{ok, ErrorOf(ok), returned};
}

ConfigurationRequest LibraryConfigurationRequest() {
  ConfigurationRequest request{};
  request.word1 = 1;
  request.transferSize = 4096;
  return request;
}

bool Configure(SysHandle device) {
  ConfigurationRequest request = LibraryConfigurationRequest();
  return Control(device, IoctlSetConfiguration, &request, sizeof request).ok;
}

Outcome VendorRequest(SysHandle device, uint8_t request, uint16_t value) {
  VendorRequestRecord record{0x00010000u, 2, 0, 0, request, value, 0};
  return Control(device, IoctlVendorRequest, &record, sizeof record);
}

std::vector<uint8_t> Descriptor(SysHandle device, uint8_t type, uint8_t index) {
  DescriptorRequest request{0, type, index, 0};
  std::vector<uint8_t> answer(DescriptorBufferSize);
  Outcome outcome = Control(device, IoctlGetDescriptor, &request, sizeof request, answer.data(),
                            static_cast<uint32_t>(answer.size()));
  answer.resize(outcome.ok ? outcome.returned : 0);
  return answer;
}

SysHandle OpenPipe(int id, uint8_t endpoint, uint32_t access, uint32_t share) {
  SysHandle pipe = Sys_DriverOpen(PathOf(id).c_str(), access, share);
  if (pipe != SYS_INVALID_HANDLE && !Control(pipe, IoctlBindPipe, &endpoint, 1).ok) {
    // A handle that could not be bound is closed here, so the caller has nothing to release.
    Sys_DriverClose(pipe);
    return SYS_INVALID_HANDLE;
  }
  return pipe;
}

bool ReadPacket(SysHandle pipe, std::vector<uint8_t>* bytes, uint32_t size) {
  bytes->assign(size, 0);
  uint32_t got = 0;
  bool ok = Sys_DriverRead(pipe, bytes->data(), size, 0, &got);
  bytes->resize(got);
  return ok;
}

uint32_t Write(SysHandle pipe, const std::string& bytes) {
  uint32_t sent = 0xDEAD;
  // The failure value stays distinct from 0, the count of an empty write.
  if (!Sys_DriverWrite(pipe, bytes.data(), static_cast<uint32_t>(bytes.size()), &sent)) return 0xFFFFFFFFu;
  return sent;
}

std::string TakeReceived(int id) {
  const std::vector<uint8_t> bytes = simdevices::TakeReceived(id);
  return std::string(bytes.begin(), bytes.end());
}

bool AwaitPending(int id, uint8_t endpoint, uint32_t count) {
  // Gives up after 10000 sleeps of 1 ms, at least ten seconds. The match is exact, so a count
  // already past the target does not end the wait.
  for (int i = 0; i < 10000; ++i) {
    if (MirelSim_PendingTransfers(id, endpoint) == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ConfiguredDevice::SetUp() {
  ASSERT_TRUE(Configure(device));
  reader = OpenPipe(id, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
  writer = OpenPipe(id, 0x02, SYS_ACCESS_WRITE, SYS_SHARE_WRITE);
  ASSERT_NE(reader, SYS_INVALID_HANDLE);
  ASSERT_NE(writer, SYS_INVALID_HANDLE);
}

void ConfiguredDevice::TearDown() {
  // Runs even when an assertion ended SetUp early; handles not opened by then are still
  // SYS_INVALID_HANDLE, and the result of closing them is ignored.
  for (SysHandle handle : {reader, writer, device}) Sys_DriverClose(handle);
}

}  // namespace simtest
