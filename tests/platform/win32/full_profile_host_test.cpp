// SPDX-License-Identifier: MIT
// A Windows host program in the full D2XX profile, built twice like sim_host_test.cpp: on
// MirelUsb-sim.dll, and on the native MirelUsb.dll with the devices behind the emulated driver
// (the background reader's transfers then go through the system's file calls). It chooses the
// profile with SetEnvironmentVariableW before its first call (the DLL has a C runtime of its own,
// so only the system's environment carries the choice), and waits on a Windows event that the
// library signals when bytes arrive.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftd2xx.h"
#include "mirelsim.h"
#include "support/win32/host_bus_test.h"

namespace {

DWORD Queued(FT_HANDLE handle) {
  DWORD queued = 0;
  EXPECT_EQ(FT_GetQueueStatus(handle, &queued), FT_OK);
  return queued;
}

}  // namespace

using FullProfileHost = HostBusTest;

TEST_F(FullProfileHost, EventsQueueAndModemLines) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"MIRELUSB_D2XX", L"full"));
  const int id = AddDevice("WINFULL");
  ASSERT_GT(id, 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  ASSERT_NO_FATAL_FAILURE(Settle());
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_Open(0, &handle), FT_OK) << "FT_Open by index works only in the full profile";
  ASSERT_EQ(FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);

  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(FT_SetEventNotification(handle, FT_EVENT_RXCHAR, event), FT_OK);
  char message[] = "event on Windows";
  const DWORD length = static_cast<DWORD>(sizeof message - 1);
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle, message, length, &sent), FT_OK);
  for (int waits = 0; waits < 20 && Queued(handle) < length; ++waits) WaitForSingleObject(event, 500);
  ASSERT_EQ(Queued(handle), length);
  char back[32] = {};
  DWORD got = 0;
  ASSERT_EQ(FT_Read(handle, back, length, &got), FT_OK);
  EXPECT_EQ(std::string(back, got), message);

  // In loopback DTR comes back as DSR.
  ASSERT_EQ(FT_ClrDtr(handle), FT_OK);
  ULONG status = 0xFF;
  for (int waits = 0; waits < 500 && (status & 0x20) != 0; ++waits) {
    ASSERT_EQ(FT_GetModemStatus(handle, &status), FT_OK);
    Sleep(10);
  }
  EXPECT_EQ(status & 0x20, 0u);

  // Once FT_Close has returned, the event is signalled no more.
  ASSERT_EQ(FT_Close(handle), FT_OK);
  ResetEvent(event);
  ASSERT_EQ(MirelSim_Send(id, "late", 4), 0);
  EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

// The full profile's line and device calls through the driver: a rate and two stop bits beyond the
// classic set, the pins read back (a vendor request whose answer comes from the device), the
// EEPROM, and a port cycle after which the device opens again with the same handle.
TEST_F(FullProfileHost, LineBitModeEepromAndPortCycle) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"MIRELUSB_D2XX", L"full"));
  const int id = AddDevice("WINLINE");
  ASSERT_GT(id, 0);
  ASSERT_NO_FATAL_FAILURE(Settle());
  char serial[] = "WINLINE";
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_921600), FT_OK);
  EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_2, FT_PARITY_NONE), FT_OK);
  const std::vector<MirelSimVendorRequest> log = VendorRequests(id);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], (MirelSimVendorRequest{3, 0x8003, 0}));
  EXPECT_EQ(log.back(), (MirelSimVendorRequest{4, 0x1008, 0}));

  ASSERT_EQ(FT_SetBitMode(handle, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
  uint8_t byte = 0x5A;
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle, &byte, 1, &sent), FT_OK);
  UCHAR pins = 0;
  ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_OK);
  EXPECT_EQ(pins, 0x5A);
  ASSERT_EQ(FT_WriteEE(handle, 9, 0xCAFE), FT_OK);

  ASSERT_EQ(FT_CyclePort(handle), FT_OK);
  EXPECT_EQ(FT_SetDtr(handle), FT_INVALID_HANDLE);
  FT_HANDLE again = nullptr;
  ASSERT_TRUE(simdevices::WaitUntil(
      [&] { return FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &again) == FT_OK; }, 10000));
  EXPECT_EQ(again, handle);
  WORD word = 0;
  ASSERT_EQ(FT_ReadEE(handle, 9, &word), FT_OK);
  EXPECT_EQ(word, 0xCAFE) << "the EEPROM kept its word across the cycle";
  EXPECT_EQ(FT_Close(handle), FT_OK);
}
