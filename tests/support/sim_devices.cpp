// SPDX-License-Identifier: MIT
#include "support/sim_devices.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace simdevices {

// Turns the simulator's C calls into vectors, strings and bools. The id that Add returns selects
// the device in the read-back functions, which first ask for a size with a null buffer and then
// fetch the data. Settle belongs between plugging in and relying on what the library made of it.
int Add(const char* serial, uint16_t vid, uint16_t pid) {
  const int id = MirelSim_AddDevice(vid, pid, serial);
  return id > 0 ? id : 0;
}

bool Settle(uint32_t timeoutMs) { return MirelSim_WaitSettled(timeoutMs) == 0; }

std::string PathOf(int id) {
  // Zeroed, so a call that writes nothing gives an empty path, which SimDeviceRecord_Init takes as
  // a failure.
  char path[512] = {};
  MirelSim_InterfacePath(id, path, sizeof path);
  return path;
}

std::vector<uint32_t> ControlLog(int id) {
  std::vector<uint32_t> codes(MirelSim_ControlLog(id, nullptr, 0));
  const uint32_t total = MirelSim_ControlLog(id, codes.data(), static_cast<uint32_t>(codes.size()));
  // The log can grow between the two calls. With room for 3 codes and a total of 5, the smaller
  // number keeps the 3 copied ones and adds no zero entries.
  codes.resize(std::min<size_t>(codes.size(), total));
  return codes;
}

std::vector<MirelSimVendorRequest> VendorRequests(int id) {
  std::vector<MirelSimVendorRequest> requests(MirelSim_VendorRequests(id, nullptr, 0));
  const uint32_t total = MirelSim_VendorRequests(id, requests.data(), static_cast<uint32_t>(requests.size()));
  requests.resize(std::min<size_t>(requests.size(), total));
  return requests;
}

std::vector<uint8_t> TakeReceived(int id) {
  std::vector<uint8_t> bytes(MirelSim_Received(id, nullptr, 0));
  bytes.resize(MirelSim_Received(id, bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

std::vector<uint8_t> Counting(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  // Wraps after 255: first 250 and count 8 give 250 to 255, then 0 and 1.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so it is evaluated at least once even with a timeout
  // of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace simdevices
