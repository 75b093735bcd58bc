// SPDX-License-Identifier: MIT
// The simulated bus: the devices, the handles the driver gave out, and the port cycles under way.
//
// Locks, so that a rack of devices costs each transfer the same as one device does:
// - each device's own (SimDevice::mutex) guards the device, its driver state and its handles'
//   state; a transfer takes only its device's lock and waits on its device's `changed`;
// - the bus lock (`mutex`) guards the list of devices, the index of their paths, the presence of
//   every device and the port cycles' returns; it is taken after a device's lock, never before,
//   and held only for a lookup or a change of presence;
// - the handle table has a lock of its own, shared by the transfers that look a handle up and
//   taken alone only to open or close one; nothing else is taken while it is held.
// Nothing here calls out while holding a lock except SimEvents_Post, which only queues
// (sim_events.h), so the library may call the driver from inside its own locks and receive events
// on its detection thread without any order of locks to keep. Devices are never removed: a
// pointer to one stays valid for the life of the process.
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "seam/types.h"
#include "sim/sim_device.h"
#include "sim/sim_fault.h"

namespace mirelsim {

using Clock = std::chrono::steady_clock;

// A handle on a device interface path: a device handle until it is bound to a pipe. `device`,
// `generation`, `access` and `share` never change; the rest is guarded by the device's lock.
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

  std::mutex mutex;  // the bus lock: see above
  FaultCounter listingFaults;  // guarded by the bus lock

  // Take the bus lock themselves: the caller holds it not, but may hold a device's lock.
  SimDevice* Add(uint16_t vid, uint16_t pid, const char* serial);
  SimDevice* Device(int id);
  SimDevice* DeviceByPath(const WideChar* path);  // letter case does not matter
  // The device with its lock held, as the control API's entries take one
  // (model/model_control.h); no device (and no lock) for an unknown id.
  struct LockedDevice {
    std::unique_lock<std::mutex> lock;
    SimDevice* device = nullptr;
  };
  LockedDevice LockDevice(int id);
  // Wakes the transfers waiting on the device; its lock is held.
  static void Wake(SimDevice& device) { device.changed.notify_all(); }

  // Under the bus lock: every device, in the order they were added.
  const std::vector<std::unique_ptr<SimDevice>>& Devices() const { return devices_; }
  bool CycleUnderWay();  // takes the bus lock

  // Under the device's lock. Unplugging during a port cycle's absence cancels the return;
  // plugging ends the absence.
  bool Unplug(SimDevice* device);
  bool Plug(SimDevice* device);
  // The device leaves now and arrives again a few milliseconds later.
  void CyclePort(SimDevice* device);

  // The handle table; neither holds any other lock while it works.
  SysHandle AddHandle(std::shared_ptr<SimHandle> handle);
  std::shared_ptr<SimHandle> FindHandle(SysHandle id);
  // Forgets the handle; null when it is unknown. The caller marks it closed.
  std::shared_ptr<SimHandle> RemoveHandle(SysHandle id);

  // Under the device's lock: whether the handle's device has not left since it was opened; false
  // with the last error set (device not connected) when it has.
  static bool Current(const SimHandle& handle);
  // Windows-style exclusive use: a handle that shares nothing excludes every other one.
  static bool SharingAllows(const SimDevice& device, uint32_t share);

 private:
  SimBus() = default;
  // Under the device's lock; take the bus lock for the change of presence and its event.
  void Leave(SimDevice* device);
  void Arrive(SimDevice* device);
  void RunReturns();

  std::vector<std::unique_ptr<SimDevice>> devices_;
  std::vector<std::unique_ptr<std::u16string>> pathKeys_;  // each device's path in lower case
  std::unordered_map<std::u16string_view, SimDevice*> byPath_;  // by those
  struct Return {
    SimDevice* device;
    uint32_t token;
  };
  std::multimap<Clock::time_point, Return> returns_;
  uint32_t returnsArriving_ = 0;  // taken from returns_, their arrival not yet posted
  std::thread returnThread_;  // started with the first port cycle; never joined
  std::condition_variable returnsChanged_;  // a new return was scheduled

  std::shared_mutex handlesMutex_;
  std::map<uintptr_t, std::shared_ptr<SimHandle>> handles_;
  uintptr_t nextHandle_ = 0x1000;
};

}  // namespace mirelsim
