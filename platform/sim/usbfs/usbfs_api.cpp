// SPDX-License-Identifier: MIT
// The control API of mirelsim.h over the umockdev testbed (libmirelsim-usbfs.so): the entries
// that mean something of usbfs's, and the way to the device model for the entries that every
// front shares (model/model_control.cpp). Entries that have no meaning on usbfs answer as
// mirelsim.h says. Every entry takes the bus lock for its whole run, so tests may call them
// from any thread.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mirelsim.h"
#include "seam/driver_ioctl.h"
#include "sim/model/model_control.h"
#include "sim/usbfs/usbfs_bus.h"

using namespace mirelsim;

namespace {

// The bus exists before main, so that it is there before the library under test makes its
// libusb context.
__attribute__((constructor)) void MakeBus() { UsbfsBus::Get()->RemoveFilesAtExit(); }

UsbfsBus* Bus() { return UsbfsBus::Get(); }

// The library under test sees the emulated devices only through umockdev's preload in this
// process; without it, it would look at the machine's own USB devices and find none of these.
bool PreloadInEffect() {
  static const bool loaded = [] {
    void* preload = dlopen("libumockdev-preload.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (preload) dlclose(preload);
    return preload != nullptr;
  }();
  return loaded;
}

}  // namespace

bool mirelsim::ModelControl_WithModel(int id, const std::function<bool(DeviceModel&, bool)>& visit) {
  return OnDevice(Bus(), id, false, [&](UsbfsBus& bus, UsbfsDevice& d) {
    if (visit(d.model, d.plugged)) bus.changed.notify_all();
    return true;
  });
}

int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char* serial) {
  if (!PreloadInEffect()) {
    std::fprintf(stderr,
                 "libmirelsim-usbfs: no device added: umockdev's preload is not loaded in this process, so the "
                 "library would not see emulated devices; run the program under mirel-emulate, start it with "
                 "LD_PRELOAD=libumockdev-preload.so.0, or link it with -Wl,--no-as-needed -lumockdev-preload\n");
    return 0;
  }
  UsbfsBus* bus = UsbfsBus::Get();
  if (!bus || !SerialFits(serial)) return 0;
  UsbfsDevice* device = bus->Add(vid, pid, serial);
  return device ? device->id : 0;
}

int MirelSim_Unplug(int id) {
  return OnDevice(Bus(), id, -1, [](UsbfsBus& bus, UsbfsDevice& d) { return bus.Unplug(&d) ? 0 : -1; });
}

int MirelSim_Plug(int id) {
  return OnDevice(Bus(), id, -1, [](UsbfsBus& bus, UsbfsDevice& d) { return bus.Plug(&d) ? 0 : -1; });
}

uint32_t MirelSim_InterfacePath(int id, char* buffer, uint32_t capacity) {
  return OnDevice(Bus(), id, 0u, [=](UsbfsBus&, UsbfsDevice& d) {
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

uint32_t MirelSim_ControlLog(int, uint32_t*, uint32_t) { return 0; }  // no generic driver here

uint32_t MirelSim_DriverTimeout(int) { return 0; }

int MirelSim_IsAcquired(int id) {
  return OnDevice(Bus(), id, -1, [](UsbfsBus&, UsbfsDevice& d) { return d.claimed ? 1 : 0; });
}

uint32_t MirelSim_OpenHandles(int id) {
  return OnDevice(Bus(), id, 0u, [](UsbfsBus&, UsbfsDevice& d) { return d.openFiles; });
}

uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint) {
  return OnDevice(Bus(), id, 0u, [=](UsbfsBus&, UsbfsDevice& d) { return d.Pending(endpoint); });
}

// Only the vendor requests can be refused here: the device stalls them.
int MirelSim_FailIoctl(int id, uint32_t code, int times) {
  if (!ValidTimes(times) || (code != IoctlVendorRequest && code != IoctlCyclePort)) return -1;
  return ChangeDevice(Bus(), id, [=](UsbfsDevice& d) {
    (code == IoctlCyclePort ? d.reenumerations : d.model.vendorStalls).remaining = times;
  });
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
