// SPDX-License-Identifier: MIT
// hotplug: follows a device as it leaves and returns. The library keeps the device's record
// while it is away; once it is back it is listed and can be opened again.
//
// Usage: hotplug [SERIAL] (MIREL0001 when none is given). On real hardware it asks you to pull
// the device out and plug it back in; built with MIREL_EXAMPLE_SIMULATE the simulated bus does
// both.
#include <cstdio>

#include "example_support.h"
#include "ftd2xx.h"

// ---- Simulated bus only: a program for real devices leaves this block out ------------------
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static const int kWaitMs = 5000;
static int g_device = 0;
static bool PlugInDevice(const char* serial) { return (g_device = MirelSim_AddDevice(0x0403, 0x8C70, serial)) > 0; }
static void Unplug(const char*) { MirelSim_Unplug(g_device); }
static void PlugBackIn(const char*) { MirelSim_Plug(g_device); }
#else
// Real devices: a person pulls the device out and plugs it back in.
static const int kWaitMs = 60000;
static void Prompt(const char* action, const char* serial) {
  std::printf("%s %s now.\n", action, serial);
  std::fflush(stdout);
}
static void Unplug(const char* serial) { Prompt("Pull out", serial); }
static void PlugBackIn(const char* serial) { Prompt("Plug in again", serial); }
#endif
// ---- End of the simulated bus block ---------------------------------------------------------

static int Stop(const char* serial, const char* what) {
  std::fprintf(stderr, "%s %s\n", serial, what);
  return 1;
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevice(serial)) return 1;
#endif
  if (!AwaitListed(serial, true, kWaitMs)) return Stop(serial, "is not listed");
  std::printf("%s is listed\n", serial);
  Unplug(serial);
  if (!AwaitListed(serial, false, kWaitMs)) return Stop(serial, "did not leave");
  std::printf("%s left\n", serial);
  PlugBackIn(serial);
  if (!AwaitListed(serial, true, kWaitMs)) return Stop(serial, "did not come back");
  std::printf("%s is back\n", serial);
  FT_HANDLE handle = nullptr;
  if (FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK) {
    return Stop(serial, "could not be opened again");
  }
  std::printf("%s opened again\n", serial);
  return FT_Close(handle) == FT_OK ? 0 : 1;
}
