// SPDX-License-Identifier: MIT
#include "sim/sim_device.h"

#include <cstdio>
#include <cstring>

namespace mirelsim {

SimDevice::SimDevice(int deviceId, uint16_t vid, uint16_t pid, const char* serial)
    : id(deviceId), model(vid, pid, serial) {
  char narrow[96];
  std::snprintf(narrow, sizeof narrow,
                "\\\\?\\usb#vid_%04x&pid_%04x#sim%04d#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}", vid, pid,
                id);
  // All characters are ASCII, so widening each one is enough.
  path.assign(narrow, narrow + std::strlen(narrow));
  ResetForArrival();
}

void SimDevice::ResetForArrival() {
  model.BusReset();
  acquired = false;
  parameters = DeviceParameters{1, kDefaultTimeoutMs};
}

}  // namespace mirelsim
