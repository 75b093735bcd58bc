// SPDX-License-Identifier: MIT
// The control API of the simulated bus (mirelsim.h): the entries that mean something of the
// generic driver's, and the way to the device model for the entries that every front shares
// (model/model_control.cpp). Every entry that reaches a device takes its lock for its whole run,
// so tests may call them from any thread.
#include <algorithm>
#include <cstring>

#include "mirelsim.h"
#include "sim/sim_bus.h"
#include "sim/sim_events.h"
#include "sim/model/model_control.h"

using namespace mirelsim;

namespace {

SimBus* Bus() { return &SimBus::Get(); }

}  // namespace

bool mirelsim::ModelControl_WithModel(int id, const std::function<bool(DeviceModel&, bool)>& visit) {
  return OnDevice(Bus(), id, false, [&](SimBus& bus, SimDevice& d) {
    if (visit(d.model, d.plugged)) bus.Wake(d);
    return true;
  });
}

int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char* serial) {
  if (!SerialFits(serial)) return 0;
  return SimBus::Get().Add(vid, pid, serial)->id;
}

int MirelSim_Unplug(int id) {
  return OnDevice(Bus(), id, -1, [](SimBus& bus, SimDevice& d) { return bus.Unplug(&d) ? 0 : -1; });
}

int MirelSim_Plug(int id) {
  return OnDevice(Bus(), id, -1, [](SimBus& bus, SimDevice& d) { return bus.Plug(&d) ? 0 : -1; });
}

uint32_t MirelSim_InterfacePath(int id, char* buffer, uint32_t capacity) {
  return OnDevice(Bus(), id, 0u, [=](SimBus&, SimDevice& d) {
    if (buffer && capacity > 0) {
      size_t n = std::min<size_t>(d.path.size(), capacity - 1);
      std::transform(d.path.begin(), d.path.begin() + static_cast<std::ptrdiff_t>(n), buffer,
                     [](char16_t c) { return static_cast<char>(c); });  // the path is ASCII
      buffer[n] = '\0';
    }
    return static_cast<uint32_t>(d.path.size());
  });
}

uint32_t MirelSim_ControlLog(int id, uint32_t* codes, uint32_t capacity) {
  return OnDevice(Bus(), id, 0u, [=](SimBus&, SimDevice& d) { return CopyLog(d.controlLog, codes, capacity); });
}

uint32_t MirelSim_DriverTimeout(int id) {
  return OnDevice(Bus(), id, 0u, [](SimBus&, SimDevice& d) { return d.parameters.timeoutMs; });
}

int MirelSim_IsAcquired(int id) {
  return OnDevice(Bus(), id, -1, [](SimBus&, SimDevice& d) { return d.acquired ? 1 : 0; });
}

uint32_t MirelSim_OpenHandles(int id) {
  return OnDevice(Bus(), id, 0u, [](SimBus&, SimDevice& d) { return static_cast<uint32_t>(d.handles.size()); });
}

uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint) {
  return OnDevice(Bus(), id, 0u, [=](SimBus&, SimDevice& d) {
    auto pending = d.pendingTransfers.find(endpoint);
    return pending == d.pendingTransfers.end() ? 0u : pending->second;
  });
}

int MirelSim_FailIoctl(int id, uint32_t code, int times) {
  if (!ValidTimes(times)) return -1;
  return ChangeDevice(Bus(), id, [=](SimDevice& d) { d.ioctlFaults[code].remaining = times; });
}

int MirelSim_SetPathUnreadable(int id, int on) {
  return ChangeDevice(Bus(), id, [=](SimDevice& d) { d.pathUnreadable.store(on != 0); });
}

void MirelSim_FailListing(int times) {
  SimBus& bus = SimBus::Get();
  std::lock_guard<std::mutex> lock(bus.mutex);
  bus.listingFaults.remaining = times;
}

int MirelSim_WaitSettled(uint32_t timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Settled when nothing moved while both sides were looked at: an event delivered meanwhile
    // may have started a new port cycle.
    uint64_t before = SimEvents_Activity();
    const bool cycling = SimBus::Get().CycleUnderWay();
    if (!cycling && SimEvents_Idle() && SimEvents_Activity() == before) return 0;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
