// SPDX-License-Identifier: MIT
// The simulated bus: the devices, the handles the driver gave out, and the port cycles under way.
// One lock guards all of it. Nothing here calls out while holding it except SimEvents_Post, which
// only queues (sim_events.h), so the library may call the driver from inside its own locks and
// receive events on its detection thread without any order of locks to keep.
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "seam/types.h"
#include "sim/sim_device.h"
#include "sim/sim_fault.h"

namespace mirelsim {

using Clock = std::chrono::steady_clock;

// A handle on a device interface path: a device handle until it is bound to a pipe.
struct SimHandle {
  SimDevice* device = nullptr;
  uint32_t generation = 0;  // the device's generation when it was opened
  uint32_t access = 0;
  uint32_t share = 0;
  bool bound = false;
  uint8_t endpoint = 0;
  bool closed = false;
  uint32_t cancelEpoch = 0;  // grows with every cancel; a transfer started before is aborted
};

class SimBus {
 public:
  // The one bus; it lives until the process ends (threads blocked on it may outlive main).
  static SimBus& Get();

  std::mutex mutex;                 // guards everything below and every device
  std::condition_variable changed;  // notified on every change that a waiting transfer may await
  FaultCounter listingFaults;

  // Everything below expects the caller to hold mutex.
  SimDevice* Add(uint16_t vid, uint16_t pid, const char* serial);
  SimDevice* Device(int id) const;
  SimDevice* DeviceByPath(const WideChar* path) const;  // letter case does not matter
  const std::vector<std::unique_ptr<SimDevice>>& Devices() const { return devices_; }

  // Unplugging during a port cycle's absence cancels the return; plugging ends the absence.
  bool Unplug(SimDevice* device);
  bool Plug(SimDevice* device);
  // The device leaves now and arrives again a few milliseconds later.
  void CyclePort(SimDevice* device);
  bool CycleUnderWay() const;

  SysHandle AddHandle(std::shared_ptr<SimHandle> handle);
  std::shared_ptr<SimHandle> FindHandle(SysHandle id) const;
  // The handle when it is known and its device has not left since it was opened; otherwise
  // null, with the last error set (invalid handle, or device not connected).
  std::shared_ptr<SimHandle> LiveHandle(SysHandle id) const;
  // Forgets the handle and marks it closed; null when it is unknown.
  std::shared_ptr<SimHandle> RemoveHandle(SysHandle id);
  uint32_t OpenHandles(const SimDevice* device) const;
  // Windows-style exclusive use: a handle that shares nothing excludes every other one.
  bool SharingAllows(const SimDevice* device, uint32_t share) const;

 private:
  SimBus() = default;
  void Leave(SimDevice* device);
  void Arrive(SimDevice* device);
  void RunReturns();

  std::vector<std::unique_ptr<SimDevice>> devices_;
  std::map<uintptr_t, std::shared_ptr<SimHandle>> handles_;
  uintptr_t nextHandle_ = 0x1000;
  struct Return {
    SimDevice* device;
    uint32_t token;
  };
  std::multimap<Clock::time_point, Return> returns_;
  std::thread returnThread_;  // started with the first port cycle; never joined
  // The return thread's own wake-up, for a new return only: the transfers' traffic on `changed`
  // does not wake it.
  std::condition_variable returnsChanged_;
};

}  // namespace mirelsim
