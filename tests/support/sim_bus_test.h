// SPDX-License-Identifier: MIT
// The base of every test that puts simulated devices on the bus (sim_devices.h), with the
// checks a test wants: a device the bus refuses and a bus that does not settle fail the test.
// Every case runs in its own process, so each starts on an empty bus.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/sim_devices.h"

class SimBusTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kVid = simdevices::kVid;
  static constexpr uint16_t kPid = simdevices::kPid;

  // Plugs in a device; its id, or 0 (with a failure) when the bus refused it.
  static int AddDevice(const char* serial, uint16_t vid = kVid, uint16_t pid = kPid) {
    const int id = simdevices::Add(serial, vid, pid);
    EXPECT_GT(id, 0) << "the bus refused the device " << (serial != nullptr ? serial : "(no serial number)");
    return id;
  }
  // Waits until the detection thread has handled every plug event and port cycle.
  static void Settle() { ASSERT_TRUE(simdevices::Settle()) << "the bus did not settle"; }
  static std::string PathOf(int id) { return simdevices::PathOf(id); }
  static std::vector<uint32_t> ControlLog(int id) { return simdevices::ControlLog(id); }
  static std::vector<MirelSimVendorRequest> VendorRequests(int id) { return simdevices::VendorRequests(id); }
  // The device sends these bytes over its line (62 data bytes per packet).
  static void DeviceSends(int id, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(MirelSim_Send(id, bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << "the device took no bytes";
  }
};

inline bool operator==(const MirelSimVendorRequest& a, const MirelSimVendorRequest& b) {
  return a.request == b.request && a.value == b.value && a.index == b.index;
}
inline void PrintTo(const MirelSimVendorRequest& r, std::ostream* os) {
  *os << "{request " << int(r.request) << ", value 0x" << std::hex << r.value << ", index 0x" << r.index
      << std::dec << "}";
}
