// SPDX-License-Identifier: MIT
// Why no device may be listed on Linux although one is plugged in: the library cannot open a
// device node that the user has no right to. mirelctl then looks for itself, in sysfs, for a
// device of a served pair whose node it may not open, and says so.
#pragma once
#include <string>
#include <vector>

struct BlockedDevice {
  std::string pair;  // "0403:8c70"
  std::string node;  // "/dev/bus/usb/001/004"
};

// The devices under `sysfsDevices` (/sys/bus/usb/devices) with one of the library's default
// pairs whose node under `devRoot` (/dev/bus/usb) mayOpen refuses.
std::vector<BlockedDevice> FindBlockedDevices(const std::string& sysfsDevices, const std::string& devRoot,
                                              bool (*mayOpen)(const std::string& node));

// On Linux, after the real-device library listed or opened nothing: reports each blocked device
// of the system and points to the udev rule. Elsewhere, and on the simulated bus, nothing.
void ExplainBlockedDevices();

// After the real-device library listed nothing: where to look, and how to go on without
// hardware. On the simulated bus, nothing.
void HintWithoutDevices();
