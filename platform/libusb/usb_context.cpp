#include "libusb/usb_context.h"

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

// Handles libusb's events for the whole process: transfer completions, hot-plug. It sleeps in
// libusb's poll until something happens, and runs as long as the process.
void RunEvents(libusb_context* context) {
  for (;;) libusb_handle_events(context);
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
  std::thread(RunEvents, context).detach();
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
