// SPDX-License-Identifier: MIT
// list_devices: prints the Mirel devices that are ready, with their serial numbers and flags.
//
// A plain D2XX host program: it includes ftd2xx.h and links MirelUsb (MirelUsb.dll on Windows,
// libmirelusb-sim.so on the simulated bus). Built with MIREL_EXAMPLE_SIMULATE it first puts two
// devices on the simulated bus.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ftd2xx.h"

// ---- Simulated bus only: a program for real devices leaves this block out ------------------
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static bool PlugInDevices() {
  return MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0001") > 0 && MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0002") > 0;
}
#endif
// ---- End of the simulated bus block ---------------------------------------------------------

// The first FT_CreateDeviceInfoList finds the devices; each appears in the list only after it
// has cycled its port. Waits until at least one is ready and the count held still for 200 ms,
// or 3 s passed.
static DWORD AwaitDevices() {
  DWORD count = 0, last = 0;
  int steadyMs = 0;
  for (int waitedMs = 0; waitedMs < 3000; waitedMs += 20) {
    if (FT_CreateDeviceInfoList(&count) != FT_OK) return 0;
    steadyMs = count == last ? steadyMs + 20 : 0;
    last = count;
    if (count > 0 && steadyMs >= 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return count;
}

int main() {
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevices()) return 1;
#endif
  DWORD count = AwaitDevices();
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count != 0 ? count : 1);
  // The count says how many nodes to fill; it may not exceed the number of ready devices.
  const FT_STATUS status = FT_GetDeviceInfoList(nodes.data(), &count);
  if (status != FT_OK) {
    std::fprintf(stderr, "FT_GetDeviceInfoList failed with status %lu\n", static_cast<unsigned long>(status));
    return 1;
  }
  std::printf("%lu device(s) ready\n", static_cast<unsigned long>(count));
  for (DWORD i = 0; i < count; ++i) {
    std::printf("  %lu: serial number %.16s, flags 0x%lx\n", static_cast<unsigned long>(i), nodes[i].SerialNumber,
                static_cast<unsigned long>(nodes[i].Flags));
  }
  return 0;
}
