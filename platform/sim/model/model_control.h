// SPDX-License-Identifier: MIT
// What the fronts of the device model share to carry out the control API of mirelsim.h: the
// steps around every entry (find the device and hold its lock, wake the waiting transfers after
// a change), and the entries that reach only the device model, written once in model_control.cpp
// (the mirel_model_control object library, compiled into each front).
//
// The simulator's own seam between them, private to platform/sim: model_control.cpp calls
// ModelControl_WithModel, which each front gives, and each library links exactly one front:
//   platform/sim/sim_api.cpp           libmirelusb-sim.so, MirelUsb-sim.dll and the Windows
//                                      tests' device host: the simulated bus
//   platform/sim/usbfs/usbfs_api.cpp   libmirelsim-usbfs.so: the devices behind usbfs
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/model/device_model.h"

namespace mirelsim {

// Given by each front: under the device's lock, visit(model, plugged) on the device with this id;
// when visit returns true, the transfers waiting on it are woken. False (nothing visited) for an
// unknown id or a front without a bus.
bool ModelControl_WithModel(int id, const std::function<bool(DeviceModel& model, bool plugged)>& visit);

// Runs f(bus, device) with the device's lock held (bus->LockDevice(id): the front's lock of that
// device, its own or the bus's) and returns its result, or `unknown` for an unknown id (or no bus).
template <typename Bus, typename T, typename F>
T OnDevice(Bus* bus, int id, T unknown, F f) {
  if (bus == nullptr) return unknown;
  auto locked = bus->LockDevice(id);
  return locked.device != nullptr ? f(*bus, *locked.device) : unknown;
}

// Runs change(device) under the device's lock and wakes the transfers waiting on it
// (bus.Wake(device)): 0, or -1 for an unknown id.
template <typename Bus, typename F>
int ChangeDevice(Bus* bus, int id, F change) {
  return OnDevice(bus, id, -1, [&](Bus& onBus, auto& device) {
    change(device);
    onBus.Wake(device);
    return 0;
  });
}

// Copies up to capacity entries of a log and returns its total length.
template <typename T>
uint32_t CopyLog(const std::vector<T>& log, T* out, uint32_t capacity) {
  if (out) std::copy_n(log.begin(), std::min<size_t>(capacity, log.size()), out);
  return static_cast<uint32_t>(log.size());
}

// A fault count of the control API: a number of times, or -1 for always.
inline bool ValidTimes(int times) { return times >= -1; }

}  // namespace mirelsim
