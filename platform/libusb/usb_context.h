// SPDX-License-Identifier: MIT
// The process's one libusb context, with its event thread (usb_events.h) and its hot-plug callback.
#pragma once
#include <libusb.h>

#include <string>

namespace mirelusb {

// The context, made the first time it is asked for, with its event thread and its hot-plug
// callback (usb_watcher.cpp). Null when libusb cannot be initialised (no USB at all): every
// backend call then answers as on a machine without devices.
libusb_context* UsbContext();

// The link seam of the failing initialisation: false in the library (init_hook.cpp); a test
// program links its own definition instead, to run the library as on a machine where
// libusb_init fails.
bool UsbInitShouldFail();

// The interface path of a device, in the form of the Windows driver's:
// \\?\usb#vid_xxxx&pid_xxxx#INSTANCE#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}, where INSTANCE is
// the bus number and the chain of ports from the root hub, "B-P.P.P" as sysfs names the device
// (for instance "1-4.2"). A device plugged into the same port keeps its path; no two present
// devices share one. Empty when the descriptor cannot be read.
std::u16string InterfacePath(libusb_device* device);
// Paths compare without regard to letter case, as on Windows.
std::u16string PathKey(const std::u16string& path);

// From the hot-plug callback and the port cycle: the watcher's side (usb_watcher.cpp).
void Watcher_Arrived(const std::u16string& path);
void Watcher_Removed(const std::u16string& path);
// A port cycle that kept the device at its address: its removal and its arrival, delivered
// like the events of a re-enumeration.
void Watcher_Cycled(const std::u16string& path);

// From the hot-plug callback: a device left, its handles can do nothing more (usb_devices.cpp).
void Devices_Gone(const std::u16string& path, libusb_device* device);

}  // namespace mirelusb
