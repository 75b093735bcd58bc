// SPDX-License-Identifier: MIT
// One device on the simulated bus: the device itself (model/device_model.h) and what the generic
// vendor driver keeps for it. The bus (sim_bus.h) owns every device; each device has a lock of its
// own, so that transfers on different devices never wait for each other.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "seam/driver_ioctl.h"
#include "sim/model/device_model.h"
#include "sim/sim_fault.h"

namespace mirelsim {

enum : uint32_t {
  kDefaultTimeoutMs = 5000,  // the driver's request timeout after every arrival
};

struct SimHandle;

struct SimDevice {
  // Identity on the bus: never changes.
  int id = 0;
  std::u16string path;

  // Guards everything below (but `plugged` and `pathUnreadable`, as they say) and the state of
  // the device's handles. Taken before the bus lock, never while the bus lock is held.
  std::mutex mutex;
  // Notified on every change that a transfer waiting on this device may await; only this
  // device's transfers wait on it.
  std::condition_variable changed;

  DeviceModel model;

  // Presence on the bus: changed holding both this lock and the bus lock, so that either lock
  // reads it (the listing holds only the bus lock).
  bool plugged = true;
  uint32_t generation = 0;   // counts departures; a handle opened in an older one is stale
  uint32_t returnToken = 0;  // a scheduled return after a port cycle is valid while it matches
  bool returning = false;    // a return after a port cycle is scheduled

  // What the driver holds for one stay on the bus (ResetForArrival).
  bool acquired = false;
  DeviceParameters parameters{};

  // The test's settings of the driver; they survive departures. The listing reads the first
  // under the bus lock alone.
  std::atomic<bool> pathUnreadable{false};
  std::map<uint32_t, FaultCounter> ioctlFaults;

  // What the driver saw since the device was added.
  std::vector<uint32_t> controlLog;
  std::map<uint8_t, uint32_t> pendingTransfers;  // by endpoint address: transfers waiting now

  // The driver's handles open on the device, of any generation (the bus's table owns them).
  std::set<const SimHandle*> handles;

  SimDevice(int id, uint16_t vid, uint16_t pid, const char* serial);

  // A device that re-enumerates: the device is reset by the bus, the driver forgets its
  // acquisition and parameters.
  void ResetForArrival();
};

}  // namespace mirelsim
