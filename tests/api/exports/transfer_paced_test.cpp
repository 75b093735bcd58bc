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
// count that went out.
struct PacedWriteCase {
  const char* name;
  DWORD writeTimeoutMs;
  bool unplug;  // after 300 ms, on another thread
  FT_STATUS status;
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
  ASSERT_EQ(FT_SetTimeouts(handle_, 1000, c.writeTimeoutMs), FT_OK);
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  const std::vector<uint8_t> bytes = simdevices::Counting(1000);
  std::thread unplug([&] {
    if (!c.unplug) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MirelSim_Unplug(id_);
  });
  DWORD written = 77;
  const auto start = std::chrono::steady_clock::now();
  const FT_STATUS status = FT_Write(handle_, const_cast<uint8_t*>(bytes.data()), 1000, &written);
  const auto took = std::chrono::steady_clock::now() - start;
  unplug.join();
  EXPECT_EQ(status, c.status);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 1000u);
  EXPECT_GE(took, std::chrono::milliseconds(c.unplug ? 290 : 490));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  if (!c.unplug) {
    ASSERT_EQ(MirelSim_SetPacing(id_, 0), 0);
    EXPECT_EQ(DeviceReceived(id_, 1000), std::vector<uint8_t>(bytes.begin(), bytes.begin() + written));
  }
}

INSTANTIATE_TEST_SUITE_P(Paced, FullWriteStops,
                         ::testing::Values(PacedWriteCase{"timeout", 500, false, FT_OK},
                                           PacedWriteCase{"unplug", 0, true, FT_FAILED_TO_WRITE_DEVICE}),
                         [](const ::testing::TestParamInfo<PacedWriteCase>& info) { return std::string(info.param.name); });
