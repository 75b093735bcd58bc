// SPDX-License-Identifier: MIT
// The base of the Windows host programs' tests that put simulated devices on the bus, on
// MirelUsb-sim.dll or behind the emulated driver: SimBusTest, whose Settle also sets device
// handling up with a listing, so that the devices on the bus come up and the bus can settle. The
// whole program is one process, so device handling is set up once and every case works on
// devices of its own.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "ftd2xx.h"
#include "support/sim_bus_test.h"

class HostBusTest : public SimBusTest {
 protected:
  static void Settle() {
    DWORD count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_NO_FATAL_FAILURE(SimBusTest::Settle());
  }
};
