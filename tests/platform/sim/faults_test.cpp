// SPDX-License-Identifier: MIT
// Requests the driver refuses on a test's demand, and the log of what it received.
#include <gtest/gtest.h>

#include "sim_support.h"

using namespace simtest;

namespace {

// Makes the driver refuse chosen control requests and checks which ones fail, for how long, and
// what the device's log records. MirelSim_FailIoctl arms a failure for one code on one device: a
// positive count refuses that many requests, -1 refuses until cleared, and 0 clears. Errors then
// sends a run of identical requests and returns their errors in order, so a test can compare the
// whole pattern at once.
class Faults : public ::testing::Test {
 protected:
  void TearDown() override { Sys_DriverClose(device); }
  // The last error of each of `count` GetConfiguration requests, 0 for those that went through.
  std::vector<uint32_t> Errors(SysHandle handle, int count) {
    std::vector<uint32_t> errors;
    uint8_t value = 0;
    for (int i = 0; i < count; ++i)
      errors.push_back(Control(handle, IoctlGetConfiguration, nullptr, 0, &value, 1).error);
    return errors;
  }
  int id = simdevices::Add("MR01");
  SysHandle device = OpenDevice(id);
};

constexpr uint32_t kRefused = SYS_ERROR_GEN_FAILURE;

TEST_F(Faults, ACountedFailureRefusesThatManyRequests) {
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, 2), 0);
  EXPECT_EQ(Errors(device, 3), (std::vector<uint32_t>{kRefused, kRefused, 0}));
}

TEST_F(Faults, AnEndlessFailureLastsUntilCleared) {
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, -1), 0);
  EXPECT_EQ(Errors(device, 4), std::vector<uint32_t>(4, kRefused));
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, 0), 0);
  EXPECT_EQ(Errors(device, 1), std::vector<uint32_t>{0});
  // -1 is the only negative count with a meaning here; -2 is rejected, as is an unknown device.
  EXPECT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, -2), -1);
  EXPECT_EQ(MirelSim_FailIoctl(99, IoctlGetConfiguration, 1), -1);
}

TEST_F(Faults, OnlyTheNamedCodeOfTheNamedDeviceIsRefused) {
  int other = simdevices::Add("MR02");
  SysHandle otherDevice = OpenDevice(other);
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, -1), 0);
  // Another code on the same device goes through while the endless failure is still armed.
  EXPECT_TRUE(Control(device, IoctlAcquire).ok);
  EXPECT_EQ(Errors(otherDevice, 1), std::vector<uint32_t>{0});
  Sys_DriverClose(otherDevice);
}

TEST_F(Faults, AMalformedRequestDoesNotUseUpAFailure) {
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlGetConfiguration, 1), 0);
  // Without an output buffer the request fails its own checks first, so the single armed failure
  // is left for the next well-formed request: refused, then 0.
  EXPECT_EQ(Control(device, IoctlGetConfiguration).error, SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Errors(device, 2), (std::vector<uint32_t>{kRefused, 0}));
}

TEST_F(Faults, TheControlLogKeepsEveryRequestInOrderRefusedOnesIncluded) {
  ASSERT_EQ(MirelSim_FailIoctl(id, IoctlAcquire, 1), 0);
  EXPECT_FALSE(Control(device, IoctlAcquire).ok);
  // A refused request must not take effect on the device.
  EXPECT_EQ(MirelSim_IsAcquired(id), 0);
  Errors(device, 1);
  EXPECT_TRUE(Control(device, IoctlAcquire).ok);
  // The refused acquire comes first and looks like the one that succeeded; the log holds codes,
  // not results. Opening the handle adds no entry.
  const std::vector<uint32_t> expected = {IoctlAcquire, IoctlGetConfiguration, IoctlAcquire};
  std::vector<uint32_t> log(8);
  log.resize(MirelSim_ControlLog(id, log.data(), static_cast<uint32_t>(log.size())));
  EXPECT_EQ(log, expected);
  // With no room at all the call still returns the count, so it can be used to ask for the size.
  EXPECT_EQ(MirelSim_ControlLog(id, nullptr, 0), 3u);
}

}  // namespace
