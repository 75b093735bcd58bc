// SPDX-License-Identifier: MIT
// A device-handling fixture on the simulated bus: devices, a registration with counting methods,
// and the records the library made for them. Every test runs in its own process, so the module
// state that the set-up creates is fresh for each.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_methods.h"
#include "seam/driver_ioctl.h"
#include "support/sim_bus_test.h"

struct USBDeviceInformation;
struct List;

// Methods that count their calls; Open and Close give the results the test sets.
struct CountingMethods {
  static std::atomic<int> opens;
  static std::atomic<int> closes;
  static std::atomic<int> resets;
  static std::atomic<Result> openResult;
  static std::atomic<Result> closeResult;
  static DeviceMethods Table(bool withReset = true);
};

class LifecycleTest : public SimBusTest {
 protected:
  // Sets device handling up and registers kVid/kPid with the counting methods.
  void SetUpAndRegister(bool withReset = true);
  // The record the library holds for a simulated device, or none.
  static USBDeviceInformation* RecordOf(int id);
  static int32_t StateOf(int id);
  static bool IsReady(USBDeviceInformation* record);
  static uint32_t ReadyCount();
  static uint32_t Count(const std::vector<uint32_t>& codes, uint32_t code);
};
