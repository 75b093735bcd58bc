// SPDX-License-Identifier: MIT
// The library for real devices through libusb and usbfs, on devices that umockdev emulates: what
// only real USB shows, beside the export tests that run on these devices too (tests/api/exports).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kOutPipe = 0x02;

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool AwaitPending(int id, uint8_t endpoint) {
  for (int i = 0; i < 10000; ++i) {
    if (MirelSim_PendingTransfers(id, endpoint) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class EmulatedDevice : public ClassicProfileTest {};

// A read of an idle device ends when the read timeout has passed without a byte: the device
// answers each IN transfer with its status bytes alone once its latency timer has run.
TEST_F(EmulatedDevice, ReadOfAnIdleDeviceEndsAtItsTimeout) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("IDLE", &id);
  ASSERT_EQ(FT_SetTimeouts(handle, 100, 100), FT_OK);
  unsigned char bytes[10];
  DWORD count = 99;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(FT_Read(handle, bytes, sizeof bytes, &count), FT_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_GE(MsSince(start), 95);
}

// A write that the device does not take (its OUT endpoint answers nothing) waits until the
// device is pulled out, and then ends at once, long before its timeout.
TEST_F(EmulatedDevice, UnplugEndsABlockedWrite) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("WRITER", &id);
  ASSERT_EQ(FT_SetTimeouts(handle, 20000, 20000), FT_OK);
  ASSERT_EQ(MirelSim_StallPipe(id, kOutPipe, 1), 0);
  unsigned char bytes[64] = {1, 2, 3};
  DWORD written = 99;
  FT_STATUS status = FT_OK;
  std::thread writer([&] { status = FT_Write(handle, bytes, sizeof bytes, &written); });
  ASSERT_TRUE(AwaitPending(id, kOutPipe));
  const Clock::time_point unplugged = Clock::now();
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  writer.join();
  EXPECT_LT(MsSince(unplugged), 10000);
  EXPECT_EQ(status, FT_FAILED_TO_WRITE_DEVICE);
  EXPECT_EQ(written, 0u);
  Settle();
}

// A device whose node cannot be opened is never listed, and opening it fails.
TEST_F(EmulatedDevice, DeviceThatCannotBeOpenedIsNotListed) {
  const int id = AddDevice("LOCKED");
  // The node is /dev/bus/usb/001/NNN in the testbed, with the device's address NNN = id + 1.
  const char* root = std::getenv("UMOCKDEV_DIR");
  ASSERT_NE(root, nullptr);
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", id + 1);
  ASSERT_EQ(unlink((std::string(root) + node).c_str()), 0);
  EXPECT_EQ(CreateList(), 0u);
  FT_HANDLE handle = &handle;
  EXPECT_EQ(FT_OpenEx(const_cast<char*>("LOCKED"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_IO_ERROR);
  EXPECT_EQ(handle, nullptr);
}

// With a device open and nothing to do, the library's threads sleep: libusb polls the device
// node, which is ready only while a transfer can be reaped.
TEST_F(EmulatedDevice, NothingSpinsWhileAnOpenDeviceIsIdle) {
  int id = 0;
  OpenNewDevice("RESTING", &id);
  const double before = ProcessCpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(ProcessCpuMs() - before, 100.0);
}

}  // namespace
