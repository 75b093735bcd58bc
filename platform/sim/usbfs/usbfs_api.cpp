// The control API of mirelsim.h over the umockdev testbed (libmirelsim-usbfs.so). Entries that
// have no meaning on usbfs answer as mirelsim.h says. Every entry takes the bus lock for its
// whole run, so tests may call them from any thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mirelsim.h"
#include "seam/driver_ioctl.h"
#include "sim/usbfs/usbfs_bus.h"

using namespace mirelsim;

namespace {

// The bus exists before main, so that it is there before the library under test makes its
// libusb context.
__attribute__((constructor)) void MakeBus() { UsbfsBus::Get(); }

// Runs f(bus, device) under the bus lock and returns its result, or `unknown` for an unknown id.
template <typename T, typename F>
T OnDevice(int id, T unknown, F f) {
  UsbfsBus* bus = UsbfsBus::Get();
  if (!bus) return unknown;
  std::lock_guard<std::mutex> lock(bus->mutex);
  UsbfsDevice* device = bus->Device(id);
  return device ? f(*bus, *device) : unknown;
}

// Runs change(device) under the bus lock and wakes waiting transfers: 0, or -1 for an unknown id.
template <typename F>
int ChangeDevice(int id, F change) {
  return OnDevice(id, -1, [&](UsbfsBus& bus, UsbfsDevice& d) {
    change(d);
    bus.changed.notify_all();
    return 0;
  });
}

bool ValidTimes(int times) { return times >= -1; }

}  // namespace

int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char* serial) {
  UsbfsBus* bus = UsbfsBus::Get();
  if (!bus || !SerialFits(serial)) return 0;
  UsbfsDevice* device = bus->Add(vid, pid, serial);
  return device ? device->id : 0;
}

int MirelSim_Unplug(int id) {
  return OnDevice(id, -1, [](UsbfsBus& bus, UsbfsDevice& d) { return bus.Unplug(&d) ? 0 : -1; });
}

int MirelSim_Plug(int id) {
  return OnDevice(id, -1, [](UsbfsBus& bus, UsbfsDevice& d) { return bus.Plug(&d) ? 0 : -1; });
}

uint32_t MirelSim_InterfacePath(int id, char* buffer, uint32_t capacity) {
  return OnDevice(id, 0u, [=](UsbfsBus&, UsbfsDevice& d) {
    char path[128];
    const int length = std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#%s#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
                                     d.model.vid(), d.model.pid(), d.name.c_str());
    if (buffer && capacity > 0) {
      const size_t n = std::min<size_t>(static_cast<size_t>(length), capacity - 1);
      std::memcpy(buffer, path, n);
      buffer[n] = '\0';
    }
    return static_cast<uint32_t>(length);
  });
}

int MirelSim_SetSerial(int id, const char* serial) {
  if (!SerialFits(serial)) return -1;
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.SetSerial(serial); });
}

int MirelSim_SetLoopback(int id, int on) {
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.loopback = on != 0; });
}

int MirelSim_SetProduct(int id, const char* product) {
  if (!SerialFits(product)) return -1;
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.SetProduct(product); });
}

int MirelSim_SetModemStatus(int id, uint8_t modemStatus, uint8_t lineStatus) {
  return ChangeDevice(id, [=](UsbfsDevice& d) {
    d.model.modemBits = modemStatus;
    d.model.lineBits = lineStatus;
  });
}

int MirelSim_ModemControl(int id) {
  return OnDevice(id, -1, [](UsbfsBus&, UsbfsDevice& d) {
    return (d.model.dtr ? 1 : 0) | (d.model.rts ? 2 : 0) | (d.model.breakOn ? 4 : 0);
  });
}

int MirelSim_Send(int id, const void* bytes, uint32_t count) {
  if (!bytes && count) return -1;
  return OnDevice(id, -1, [=](UsbfsBus& bus, UsbfsDevice& d) {
    if (!d.plugged) return -1;
    d.model.QueueToHost(static_cast<const uint8_t*>(bytes), count);
    bus.changed.notify_all();
    return 0;
  });
}

uint32_t MirelSim_Received(int id, void* buffer, uint32_t capacity) {
  return OnDevice(id, 0u, [=](UsbfsBus&, UsbfsDevice& d) {
    return d.model.TakeReceived(static_cast<uint8_t*>(buffer), capacity);
  });
}

uint32_t MirelSim_VendorRequests(int id, MirelSimVendorRequest* records, uint32_t capacity) {
  return OnDevice(id, 0u, [=](UsbfsBus&, UsbfsDevice& d) {
    const auto& log = d.model.vendorLog();
    if (records) std::copy_n(log.begin(), std::min<size_t>(capacity, log.size()), records);
    return static_cast<uint32_t>(log.size());
  });
}

uint32_t MirelSim_ControlLog(int, uint32_t*, uint32_t) { return 0; }  // no generic driver here

uint32_t MirelSim_DriverTimeout(int) { return 0; }

int MirelSim_Configuration(int id) {
  return OnDevice(id, -1, [](UsbfsBus&, UsbfsDevice& d) { return static_cast<int>(d.model.configuration); });
}

int MirelSim_SetConfiguration(int id, uint8_t value) {
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.configuration = value; });
}

int MirelSim_IsAcquired(int id) {
  return OnDevice(id, -1, [](UsbfsBus&, UsbfsDevice& d) { return d.claimed ? 1 : 0; });
}

uint32_t MirelSim_OpenHandles(int id) {
  return OnDevice(id, 0u, [](UsbfsBus&, UsbfsDevice& d) { return d.openFiles; });
}

uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint) {
  return OnDevice(id, 0u, [=](UsbfsBus&, UsbfsDevice& d) { return d.Pending(endpoint); });
}

int MirelSim_SetPipes(int id, const MirelSimPipe* pipes, uint32_t count) {
  if (count > ConfigurationInfoMaxPipes || (!pipes && count)) return -1;
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.SetPipes(pipes, count); });
}

int MirelSim_SetDescriptor(int id, uint8_t type, uint8_t index, const void* bytes, uint32_t length) {
  if (length > DescriptorBufferSize) return -1;
  return ChangeDevice(
      id, [=](UsbfsDevice& d) { d.model.OverrideDescriptor(type, index, static_cast<const uint8_t*>(bytes), length); });
}

int MirelSim_StallPipe(int id, uint8_t endpoint, int on) {
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.Endpoint(endpoint).stalled = on != 0; });
}

int MirelSim_SetWriteLimit(int id, uint32_t maxBytesPerWrite) {
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.writeLimit = maxBytesPerWrite; });
}

// Only the vendor requests can be refused here: the device stalls them.
int MirelSim_FailIoctl(int id, uint32_t code, int times) {
  if (!ValidTimes(times) || (code != IoctlVendorRequest && code != IoctlCyclePort)) return -1;
  return ChangeDevice(id, [=](UsbfsDevice& d) {
    (code == IoctlCyclePort ? d.reenumerations : d.model.vendorStalls).remaining = times;
  });
}

int MirelSim_FailTransfer(int id, uint8_t endpoint, int times) {
  if (!ValidTimes(times)) return -1;
  return ChangeDevice(id, [=](UsbfsDevice& d) { d.model.Endpoint(endpoint).faults.remaining = times; });
}

int MirelSim_SetPathUnreadable(int, int) { return -1; }

void MirelSim_FailListing(int) {}

void MirelSim_FailSubscribe(int) {}

void MirelSim_StopWatcher(void) {}

int MirelSim_WaitSettled(uint32_t timeoutMs) {
  UsbfsBus* bus = UsbfsBus::Get();
  if (!bus) return -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(bus->mutex);
      if (bus->Settled(Clock::now())) return 0;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
