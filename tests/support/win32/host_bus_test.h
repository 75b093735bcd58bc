// SPDX-License-Identifier: MIT
// The base of the Windows host programs' tests that put simulated devices on the bus, on
// MirelUsb-sim.dll or behind the emulated driver: SimBusTest, whose Settle also waits until the
// library's notification window handles plug events. The system keeps no notification for later:
// a device that arrives between the library's first listing and its subscription is not announced
// to it. So Settle sets device handling up with a listing, waits for the window (whose loop
// answers a message only after the subscription) and then for the bus. The whole program is one
// process, so device handling is set up once and every case works on devices of its own.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "ftd2xx.h"
#include "support/sim_bus_test.h"
#include "support/win32/device_change.h"

class HostBusTest : public SimBusTest {
 protected:
  static void Settle() {
    ASSERT_NO_FATAL_FAILURE(SimBusTest::Settle());
    DWORD count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    const HWND window = AwaitNotificationWindow();
    ASSERT_NE(window, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer));
    ASSERT_NO_FATAL_FAILURE(SimBusTest::Settle());
  }
};
