// SPDX-License-Identifier: MIT
// open_configure: opens a device by its serial number and sets its line: 115200 baud, 8 data
// bits, no parity, one stop bit, no flow control, read and write timeouts of 500 ms.
//
// Usage: open_configure [SERIAL] (MIREL0001 when none is given). Built with
// MIREL_EXAMPLE_SIMULATE it first puts that device on the simulated bus.
#include <cstdio>

#include "example_support.h"
#include "ftd2xx.h"

// ---- Simulated bus only: a program for real devices leaves this block out ------------------
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static bool PlugInDevice(const char* serial) { return MirelSim_AddDevice(0x0403, 0x8C70, serial) > 0; }
#endif
// ---- End of the simulated bus block ---------------------------------------------------------

// Opening sends no setting to the device: each one reaches it when its export runs.
static bool Configure(FT_HANDLE handle) {
  return Succeeded(FT_SetBaudRate(handle, FT_BAUD_115200), "FT_SetBaudRate") &&
         Succeeded(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                   "FT_SetDataCharacteristics") &&
         Succeeded(FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13), "FT_SetFlowControl") &&
         Succeeded(FT_SetTimeouts(handle, 500, 500), "FT_SetTimeouts");
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevice(serial)) return 1;
#endif
  FT_HANDLE handle = OpenWhenListed(serial, 3000);
  if (handle == nullptr) return 1;
  const bool configured = Configure(handle);
  if (configured) std::printf("%s open: 115200 baud, 8N1, no flow control, timeouts 500 ms\n", serial);
  return Succeeded(FT_Close(handle), "FT_Close") && configured ? 0 : 1;
}
