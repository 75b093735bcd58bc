// SPDX-License-Identifier: MIT
// The library for real devices on a machine where it finds no device: here libusb initialises
// and lists nothing (this machine has no USB), or, linked with failing_init.cpp, libusb cannot be
// initialised at all. Either way every call answers with its status, and nothing spins.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "ftd2xx.h"
#include "mirelusb.h"

namespace {

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

TEST(NoDevice, EveryCallAnswersWithItsStatus) {
  DWORD count = 99;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 0u);
  FT_DEVICE_LIST_INFO_NODE node{};
  DWORD listed = 0;
  EXPECT_EQ(FT_GetDeviceInfoList(&node, &listed), FT_OK);
  EXPECT_EQ(listed, 0u);
  FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(1);
  EXPECT_EQ(FT_OpenEx(const_cast<char*>("MIREL0001"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_IO_ERROR);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(MirelUsb_RegisterVIDPID(0x1234, 0x5678), FT_OK);
  EXPECT_EQ(MirelUsb_ClearRegister(), FT_OK);
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 0u);
}

// The detection thread and libusb's event thread sleep while nothing happens: half a second of
// waiting costs the process far less than a thread that polls would take.
TEST(NoDevice, NothingSpinsWhileNothingHappens) {
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  const double before = ProcessCpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(ProcessCpuMs() - before, 100.0);
}

}  // namespace
