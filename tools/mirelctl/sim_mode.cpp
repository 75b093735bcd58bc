// SPDX-License-Identifier: MIT
#include "sim_mode.h"

#include <cstdio>
#include <vector>

#include "library.h"


namespace {

// The first default pair of the library: the simulated devices are served without registering.
constexpr uint16_t kVendorId = 0x0403;
constexpr uint16_t kProductId = 0x8C70;
constexpr uint32_t kSettleTimeoutMs = 10000;

struct SimulatedDevice {
  std::string serial;
  int id;
};
std::vector<SimulatedDevice> g_devices;

int IdOf(const std::string& serial) {
  for (const SimulatedDevice& device : g_devices) {
    if (device.serial == serial) return device.id;
  }
  // Zero can mean "not found" because SimMode_Start keeps only positive ids.
  return 0;
}

}  // namespace

bool SimMode_Start(uint32_t count) {
  for (uint32_t number = 1; number <= count; ++number) {
    // Numbering goes on from the devices already there: after three, the next is MIREL0004.
    const std::string serial = SimMode_Serial(static_cast<uint32_t>(g_devices.size()) + 1);
    const int id = Sim().MirelSim_AddDevice(kVendorId, kProductId, serial.c_str());
    if (id <= 0 || Sim().MirelSim_SetLoopback(id, 1) != 0) return false;
    g_devices.push_back(SimulatedDevice{serial, id});
  }
  return true;
}

bool SimMode_Active() { return !g_devices.empty(); }

bool SimMode_Settle() { return SimMode_Active() && Sim().MirelSim_WaitSettled(kSettleTimeoutMs) == 0; }

std::string SimMode_Serial(uint32_t number) {
  // Five letters, up to ten digits and the terminator fill the 16 bytes exactly.
  char serial[16];
  std::snprintf(serial, sizeof serial, "MIREL%04u", static_cast<unsigned>(number));
  return serial;
}

bool SimMode_Unplug(const std::string& serial) {
  const int id = IdOf(serial);
  return id != 0 && Sim().MirelSim_Unplug(id) == 0;
}

bool SimMode_Plug(const std::string& serial) {
  const int id = IdOf(serial);
  return id != 0 && Sim().MirelSim_Plug(id) == 0;
}

bool SimMode_SetPacing(const std::string& serial, bool on) {
  const int id = IdOf(serial);
  return id != 0 && Sim().MirelSim_SetPacing(id, on ? 1 : 0) == 0;
}
