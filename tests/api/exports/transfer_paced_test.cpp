// SPDX-License-Identifier: MIT
// The full profile's write against a paced line (MirelSim_SetPacing): it ends on its own write
// timeout, or at an unplug, with the count that went out.
#include <chrono>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

// The write timeout counts from the start of the call: on a line paced at 300 baud (30 bytes a
// second, the device taking no more than its 256-byte buffer holds) a write of 1000 bytes with a
// write timeout of 500 ms returns after it with FT_OK and the count that went out, and the device
// has exactly those bytes. An unplug stops a write without a timeout with its failure and the
// count that went out. A write without a timeout outlasts the driver's request timeout (the
// larger of the two, here the read timeout's 200 ms): 300 bytes take about 1.5 s and all go out.
struct PacedWriteCase {
  const char* name;
  DWORD readTimeoutMs;
  DWORD writeTimeoutMs;
  bool unplug;  // after 300 ms, on another thread
  DWORD length;
  FT_STATUS status;
  bool complete;  // every byte went out
  uint32_t earliestMs;
  uint32_t latestMs;
};

class FullWriteStops : public FullProfileTest, public ::testing::WithParamInterface<PacedWriteCase> {
 protected:
  void SetUp() override { handle_ = OpenNewDevice("PACED", &id_); }
  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

TEST_P(FullWriteStops, OnItsTimeoutOrAtUnplug) {
  const PacedWriteCase& c = GetParam();
  ASSERT_EQ(FT_SetBaudRate(handle_, FT_BAUD_300), FT_OK);
  ASSERT_EQ(FT_SetTimeouts(handle_, c.readTimeoutMs, c.writeTimeoutMs), FT_OK);
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  const std::vector<uint8_t> bytes = simdevices::Counting(c.length);
  std::thread unplug([&] {
    if (!c.unplug) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MirelSim_Unplug(id_);
  });
  DWORD written = 77;
  const auto start = std::chrono::steady_clock::now();
  const FT_STATUS status = FT_Write(handle_, const_cast<uint8_t*>(bytes.data()), c.length, &written);
  const auto took = std::chrono::steady_clock::now() - start;
  unplug.join();
  EXPECT_EQ(status, c.status);
  EXPECT_GT(written, 0u);
  if (c.complete) {
    EXPECT_EQ(written, c.length);
  } else {
    EXPECT_LT(written, c.length);
  }
  EXPECT_GE(took, std::chrono::milliseconds(c.earliestMs));
  EXPECT_LT(took, std::chrono::milliseconds(c.latestMs));
  if (!c.unplug) {
    ASSERT_EQ(MirelSim_SetPacing(id_, 0), 0);
    EXPECT_EQ(DeviceReceived(id_, c.length), std::vector<uint8_t>(bytes.begin(), bytes.begin() + written));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paced, FullWriteStops,
    ::testing::Values(PacedWriteCase{"timeout", 1000, 500, false, 1000, FT_OK, false, 490, 1500},
                      PacedWriteCase{"unplug", 1000, 0, true, 1000, FT_FAILED_TO_WRITE_DEVICE, false, 290, 1500},
                      PacedWriteCase{"no_timeout", 200, 0, false, 300, FT_OK, true, 1000, 3000}),
    [](const ::testing::TestParamInfo<PacedWriteCase>& info) { return std::string(info.param.name); });
