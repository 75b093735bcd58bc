// SPDX-License-Identifier: MIT
// What the contract tests of the driver port and the device watcher share. They run against each
// backend that interprets the driver's codes itself: the simulated bus (platform_seam_tests) and
// libusb on devices emulated behind usbfs (platform_seam_usbfs_tests). Both are driven through
// mirelsim.h, which works alike on the two.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "seam/kernel.h"
#include "support/sim_bus_test.h"

namespace seamtest {

const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;
constexpr uint32_t kReadWrite = SYS_ACCESS_READ | SYS_ACCESS_WRITE;
constexpr uint32_t kShareBoth = SYS_SHARE_READ | SYS_SHARE_WRITE;
using simdevices::kInPipe;
using simdevices::kOutPipe;

// The last error after a failed call; 0 after a call that succeeded.
inline uint32_t ErrorOf(bool ok) { return ok ? 0 : Sys_LastErrorGet(); }

// The device's interface path as the seam takes it.
inline std::u16string WidePathOf(int id) {
  const std::string narrow = simdevices::PathOf(id);
  return std::u16string(narrow.begin(), narrow.end());
}

// A device on the bus, present to the backend, with a device handle that is configured.
class PresentDevice : public SimBusTest {
 protected:
  void SetUp() override {
    ASSERT_GT(id, 0);
    Settle();
    device = Sys_DriverOpen(WidePathOf(id).c_str(), kReadWrite, kShareBoth);
    ASSERT_NE(device, SYS_INVALID_HANDLE) << Sys_LastErrorGet();
    ConfigurationRequest request{};
    request.word1 = 1;
    request.transferSize = 4096;
    ASSERT_TRUE(Sys_DriverControl(device, IoctlSetConfiguration, &request, sizeof request, nullptr, 0, nullptr));
  }
  void TearDown() override { Sys_DriverClose(device); }

  // A handle bound to the pipe; SYS_INVALID_HANDLE when it cannot be had.
  SysHandle OpenPipe(uint8_t endpoint, uint32_t access) {
    SysHandle pipe = Sys_DriverOpen(WidePathOf(id).c_str(), access, kShareBoth);
    if (pipe != SYS_INVALID_HANDLE && !Sys_DriverControl(pipe, IoctlBindPipe, &endpoint, 1, nullptr, 0, nullptr)) {
      Sys_DriverClose(pipe);
      return SYS_INVALID_HANDLE;
    }
    return pipe;
  }

  int id = AddDevice("SEAM01");
  SysHandle device = SYS_INVALID_HANDLE;
};

}  // namespace seamtest
