// SPDX-License-Identifier: MIT
// One device on the simulated bus: the device itself (model/device_model.h) and what the generic
// vendor driver keeps for it. Plain data; the bus (sim_bus.h) owns every device and guards all of
// them with its one lock.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "seam/driver_ioctl.h"
#include "sim/model/device_model.h"
#include "sim/sim_fault.h"

namespace mirelsim {

enum : uint32_t {
  kDefaultTimeoutMs = 5000,  // the driver's request timeout after every arrival
};

struct SimDevice {
  // Identity on the bus.
  int id = 0;
  std::u16string path;
  DeviceModel model;

  // Presence on the bus.
  bool plugged = true;
  uint32_t generation = 0;   // counts departures; a handle opened in an older one is stale
  uint32_t returnToken = 0;  // a scheduled return after a port cycle is valid while it matches
  bool returning = false;    // a return after a port cycle is scheduled

  // What the driver holds for one stay on the bus (ResetForArrival).
  bool acquired = false;
  DeviceParameters parameters{};

  // The test's settings of the driver; they survive departures.
  bool pathUnreadable = false;
  std::map<uint32_t, FaultCounter> ioctlFaults;

  // What the driver saw since the device was added.
  std::vector<uint32_t> controlLog;
  std::map<uint8_t, uint32_t> pendingTransfers;  // by endpoint address: transfers waiting now

  SimDevice(int id, uint16_t vid, uint16_t pid, const char* serial);

  // A device that re-enumerates: the device is reset by the bus, the driver forgets its
  // acquisition and parameters.
  void ResetForArrival();
};

}  // namespace mirelsim
