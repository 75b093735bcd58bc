// SPDX-License-Identifier: MIT
#include "libusb/usb_context.h"

#include "libusb/usb_events.h"
#include "seam/driver_port.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace mirelusb {
namespace {

int LIBUSB_CALL HotplugEvent(libusb_context*, libusb_device* device, libusb_hotplug_event event, void*) {
  const std::u16string path = InterfacePath(device);
  if (path.empty()) return 0;
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    Watcher_Arrived(path);
  } else {
    Devices_Gone(path, device);
    Watcher_Removed(path);
  }
  return 0;  // stay registered
}

libusb_context* MakeContext() {
  if (UsbInitShouldFail()) return nullptr;
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return nullptr;
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    libusb_hotplug_callback_handle handle;
    libusb_hotplug_register_callback(
        context, static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, HotplugEvent, nullptr, &handle);
  }
  // Handles libusb's events while no thread waits for a transfer (usb_events.h); it runs as
  // long as the process.
  std::thread(Events_Run, context).detach();
  return context;
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

libusb_context* UsbContext() {
  // Made once and never freed: the event thread and the module state end with the process.
  static libusb_context* const context = MakeContext();
  return context;
}

std::u16string InterfacePath(libusb_device* device) {
  libusb_device_descriptor descriptor;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return {};
  uint8_t ports[8];
  const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
  char instance[64];
  int at = std::snprintf(instance, sizeof instance, "%u-", libusb_get_bus_number(device));
  if (depth <= 0) at += std::snprintf(instance + at, sizeof instance - at, "0");  // a root hub
  for (int i = 0; i < depth; ++i)
    at += std::snprintf(instance + at, sizeof instance - at, i == 0 ? "%u" : ".%u", ports[i]);
  char narrow[160];
  std::snprintf(narrow, sizeof narrow, "\\\\?\\usb#vid_%04x&pid_%04x#%s#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
                descriptor.idVendor, descriptor.idProduct, instance);
  return std::u16string(narrow, narrow + std::strlen(narrow));
}

std::u16string PathKey(const std::u16string& path) {
  std::u16string key = path;
  for (char16_t& c : key) c = LowerAscii(c);
  return key;
}

}  // namespace mirelusb

// The instance part of the path, "bus-port.port...", read back: the bus number times 0x100 plus
// the port chain, one hex digit per port (a root hub's "bus-0" gives the bus alone).
uint32_t Sys_DriverLocationId(const WideChar* path) {
  if (path == nullptr) return 0;
  std::u16string text(path);
  size_t start = 0;
  for (int separators = 0; separators < 2; ++separators) {
    start = text.find(u'#', start);
    if (start == std::u16string::npos) return 0;
    ++start;
  }
  const size_t end = text.find(u'#', start);
  if (end == std::u16string::npos) return 0;
  uint32_t bus = 0, chain = 0, number = 0;
  bool inBus = true;
  for (size_t i = start; i < end; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      number = number * 10 + static_cast<uint32_t>(c - u'0');
    } else if (c == u'-' && inBus) {
      bus = number;
      number = 0;
      inBus = false;
    } else if (c == u'.' && !inBus) {
      chain = chain << 4 | (number & 0xF);
      number = 0;
    } else {
      return 0;  // not a path of this backend
    }
  }
  if (inBus) return 0;
  chain = chain << 4 | (number & 0xF);
  return bus * 0x100 + chain;
}
