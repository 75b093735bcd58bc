// The control API of the simulated bus (mirelsim.h). Every entry takes the bus lock for its
// whole run, so tests may call them from any thread.
#include <algorithm>
#include <cstring>

#include "mirelsim.h"
#include "sim/sim_bus.h"
#include "sim/sim_events.h"

using namespace mirelsim;

namespace {

// Runs f(bus, device) under the bus lock and returns its result, or `unknown` for an unknown id.
template <typename T, typename F>
T OnDevice(int id, T unknown, F f) {
  SimBus& bus = SimBus::Get();
  std::lock_guard<std::mutex> lock(bus.mutex);
  SimDevice* device = bus.Device(id);
  return device ? f(bus, *device) : unknown;
}

// Runs change(device) under the bus lock and wakes waiting transfers: 0, or -1 for an unknown id.
template <typename F>
int ChangeDevice(int id, F change) {
  return OnDevice(id, -1, [&](SimBus& bus, SimDevice& d) {
    change(d);
    bus.changed.notify_all();
    return 0;
  });
}

// Copies up to capacity entries of a log and returns its total length.
template <typename T>
uint32_t CopyLog(const std::vector<T>& log, T* out, uint32_t capacity) {
  if (out) std::copy_n(log.begin(), std::min<size_t>(capacity, log.size()), out);
  return static_cast<uint32_t>(log.size());
}

bool ValidTimes(int times) { return times >= -1; }

}  // namespace

int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char* serial) {
  if (!SerialFits(serial)) return 0;
  SimBus& bus = SimBus::Get();
  std::lock_guard<std::mutex> lock(bus.mutex);
  return bus.Add(vid, pid, serial)->id;
}

int MirelSim_Unplug(int id) {
  return OnDevice(id, -1, [](SimBus& bus, SimDevice& d) { return bus.Unplug(&d) ? 0 : -1; });
}

int MirelSim_Plug(int id) {
  return OnDevice(id, -1, [](SimBus& bus, SimDevice& d) { return bus.Plug(&d) ? 0 : -1; });
}

uint32_t MirelSim_InterfacePath(int id, char* buffer, uint32_t capacity) {
  return OnDevice(id, 0u, [=](SimBus&, SimDevice& d) {
    if (buffer && capacity > 0) {
      size_t n = std::min<size_t>(d.path.size(), capacity - 1);
      std::transform(d.path.begin(), d.path.begin() + static_cast<std::ptrdiff_t>(n), buffer,
                     [](char16_t c) { return static_cast<char>(c); });  // the path is ASCII
      buffer[n] = '\0';
    }
    return static_cast<uint32_t>(d.path.size());
  });
}

int MirelSim_SetSerial(int id, const char* serial) {
  if (!SerialFits(serial)) return -1;
  return ChangeDevice(id, [=](SimDevice& d) { d.model.SetSerial(serial); });
}

int MirelSim_SetProduct(int id, const char* product) {
  if (!SerialFits(product)) return -1;
  return ChangeDevice(id, [=](SimDevice& d) { d.model.SetProduct(product); });
}

int MirelSim_SetModemStatus(int id, uint8_t modemStatus, uint8_t lineStatus) {
  return ChangeDevice(id, [=](SimDevice& d) {
    d.model.modemBits = modemStatus;
    d.model.lineBits = lineStatus;
  });
}

int MirelSim_ModemControl(int id) {
  return OnDevice(id, -1, [](SimBus&, SimDevice& d) {
    return (d.model.dtr ? 1 : 0) | (d.model.rts ? 2 : 0) | (d.model.breakOn ? 4 : 0);
  });
}

int MirelSim_SetLoopback(int id, int on) {
  return ChangeDevice(id, [=](SimDevice& d) { d.model.loopback = on != 0; });
}

int MirelSim_SetPacing(int id, int on) {
  return ChangeDevice(id, [=](SimDevice& d) { d.model.SetPaced(on != 0, Clock::now()); });
}

int MirelSim_Send(int id, const void* bytes, uint32_t count) {
  if (!bytes && count) return -1;
  return OnDevice(id, -1, [=](SimBus& bus, SimDevice& d) {
    if (!d.plugged) return -1;
    d.model.QueueToHost(static_cast<const uint8_t*>(bytes), count);
    bus.changed.notify_all();
    return 0;
  });
}

uint32_t MirelSim_Received(int id, void* buffer, uint32_t capacity) {
  return OnDevice(id, 0u,
                  [=](SimBus&, SimDevice& d) { return d.model.TakeReceived(static_cast<uint8_t*>(buffer), capacity); });
}

uint32_t MirelSim_VendorRequests(int id, MirelSimVendorRequest* records, uint32_t capacity) {
  return OnDevice(id, 0u, [=](SimBus&, SimDevice& d) { return CopyLog(d.model.vendorLog(), records, capacity); });
}

uint32_t MirelSim_ControlLog(int id, uint32_t* codes, uint32_t capacity) {
  return OnDevice(id, 0u, [=](SimBus&, SimDevice& d) { return CopyLog(d.controlLog, codes, capacity); });
}

uint32_t MirelSim_DriverTimeout(int id) {
  return OnDevice(id, 0u, [](SimBus&, SimDevice& d) { return d.parameters.timeoutMs; });
}

int MirelSim_Configuration(int id) {
  return OnDevice(id, -1, [](SimBus&, SimDevice& d) { return static_cast<int>(d.model.configuration); });
}

int MirelSim_SetConfiguration(int id, uint8_t value) {
  return ChangeDevice(id, [=](SimDevice& d) { d.model.configuration = value; });
}

int MirelSim_IsAcquired(int id) {
  return OnDevice(id, -1, [](SimBus&, SimDevice& d) { return d.acquired ? 1 : 0; });
}

uint32_t MirelSim_OpenHandles(int id) {
  return OnDevice(id, 0u, [](SimBus& bus, SimDevice& d) { return bus.OpenHandles(&d); });
}

uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint) {
  return OnDevice(id, 0u, [=](SimBus&, SimDevice& d) {
    auto pending = d.pendingTransfers.find(endpoint);
    return pending == d.pendingTransfers.end() ? 0u : pending->second;
  });
}

int MirelSim_SetPipes(int id, const MirelSimPipe* pipes, uint32_t count) {
  if (count > ConfigurationInfoMaxPipes || (!pipes && count)) return -1;
  return ChangeDevice(id, [=](SimDevice& d) { d.model.SetPipes(pipes, count); });
}

int MirelSim_SetDescriptor(int id, uint8_t type, uint8_t index, const void* bytes, uint32_t length) {
  if (length > DescriptorBufferSize) return -1;
  return ChangeDevice(
      id, [=](SimDevice& d) { d.model.OverrideDescriptor(type, index, static_cast<const uint8_t*>(bytes), length); });
}

int MirelSim_StallPipe(int id, uint8_t endpoint, int on) {
  return ChangeDevice(id, [=](SimDevice& d) { d.model.Endpoint(endpoint).stalled = on != 0; });
}

int MirelSim_SetWriteLimit(int id, uint32_t maxBytesPerWrite) {
  return ChangeDevice(id, [=](SimDevice& d) { d.model.writeLimit = maxBytesPerWrite; });
}

int MirelSim_FailIoctl(int id, uint32_t code, int times) {
  if (!ValidTimes(times)) return -1;
  return ChangeDevice(id, [=](SimDevice& d) { d.ioctlFaults[code].remaining = times; });
}

int MirelSim_FailTransfer(int id, uint8_t endpoint, int times) {
  if (!ValidTimes(times)) return -1;
  return ChangeDevice(id, [=](SimDevice& d) { d.model.Endpoint(endpoint).faults.remaining = times; });
}

int MirelSim_SetPathUnreadable(int id, int on) {
  return ChangeDevice(id, [=](SimDevice& d) { d.pathUnreadable = on != 0; });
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
    bool cycling;
    {
      SimBus& bus = SimBus::Get();
      std::lock_guard<std::mutex> lock(bus.mutex);
      cycling = bus.CycleUnderWay();
    }
    if (!cycling && SimEvents_Idle() && SimEvents_Activity() == before) return 0;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
