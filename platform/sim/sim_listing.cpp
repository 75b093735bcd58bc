// SPDX-License-Identifier: MIT
// The device watcher's listing over the simulated bus: the devices plugged in at the moment of
// the call, in the order they were added.
#include <cstring>

#include "seam/device_watcher.h"
#include "sim/sim_bus.h"
#include "sim/sim_events.h"

using namespace mirelsim;

struct SysDeviceSet {
  struct Entry {
    std::u16string path;
    bool readable;
  };
  std::vector<Entry> entries;
};

namespace {
const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;
}

SysDeviceSet* Sys_DeviceSetOpen(const Guid* interfaceClass) {
  if (!interfaceClass) return Fail<SysDeviceSet*>(SYS_ERROR_INVALID_PARAMETER, nullptr);
  SimBus& bus = SimBus::Get();
  std::lock_guard<std::mutex> lock(bus.mutex);
  if (bus.listingFaults.Take()) return Fail<SysDeviceSet*>(SYS_ERROR_GEN_FAILURE, nullptr);
  // Whatever changes after this listing reaches the library as an event.
  SimEvents_Start();
  auto* set = new SysDeviceSet;
  if (std::memcmp(interfaceClass, &kMirelClass, sizeof kMirelClass) != 0) return set;
  for (const auto& device : bus.Devices())
    if (device->plugged) set->entries.push_back({device->path, !device->pathUnreadable.load()});
  return set;
}

int Sys_DeviceSetPath(SysDeviceSet* set, uint32_t index, WideChar** path) {
  if (!set || !path || index >= set->entries.size()) return -1;
  const SysDeviceSet::Entry& entry = set->entries[index];
  if (!entry.readable) return Fail(SYS_ERROR_INSUFFICIENT_BUFFER, 0);
  *path = new WideChar[entry.path.size() + 1];
  std::memcpy(*path, entry.path.c_str(), (entry.path.size() + 1) * sizeof(WideChar));
  return 1;
}

void Sys_DevicePathFree(WideChar* path) { delete[] path; }

void Sys_DeviceSetClose(SysDeviceSet* set) { delete set; }
