// SPDX-License-Identifier: MIT
// The simulated devices that every suite and the measuring programs put on the bus, reached
// only through mirelsim.h: plugging one in under the ids the library serves, waiting for the bus
// to settle, and reading back what a device received and logged. Free of GoogleTest and of any
// system header, so that the benchmarks and the Windows test programs share it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mirelsim.h"

namespace simdevices {

// The two vendor and product id pairs the library serves by default.
constexpr uint16_t kVid = 0x0403;
constexpr uint16_t kPid = 0x8C70;
constexpr uint16_t kSecondVid = 0x25E9;
constexpr uint16_t kSecondPid = 0x03E8;
// A pair the library does not serve.
constexpr uint16_t kUnservedVid = 0x1234;
constexpr uint16_t kUnservedPid = 0x5678;
// The simulated device's pipes, their packet size, and the largest write its OUT pipe takes in
// one transfer.
constexpr uint8_t kInPipe = 0x81;
constexpr uint8_t kOutPipe = 0x02;
constexpr uint32_t kPacketSize = 64;
constexpr uint32_t kWriteTransferSize = 4096;
// The longest wait for the bus to settle; it only bounds a test that fails.
constexpr uint32_t kSettleMs = 10000;

// Plugs in a device with this serial number: its bus id, or 0 when the bus refused it.
int Add(const char* serial, uint16_t vid = kVid, uint16_t pid = kPid);
// Waits until the detection thread has handled every plug event and port cycle; false when the
// bus did not settle within timeoutMs.
bool Settle(uint32_t timeoutMs = kSettleMs);
// The device's interface path, as the system lists it.
std::string PathOf(int id);
// The driver control codes the device received, oldest first.
std::vector<uint32_t> ControlLog(int id);
// The vendor requests the device received, oldest first.
std::vector<MirelSimVendorRequest> VendorRequests(int id);
// The bytes that reached the device since the last call, taken from it.
std::vector<uint8_t> TakeReceived(int id);
// Counting bytes first, first + 1, ... of the given length.
std::vector<uint8_t> Counting(size_t count, uint8_t first = 0);
// Polls the condition every millisecond until it holds or timeoutMs passed; whether it held.
// The limit is generous: it only bounds a test that fails.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 5000);

}  // namespace simdevices
