/* open_configure: opens a device by its serial number and sets its line: 115200 baud, 8 data
 * bits, no parity, one stop bit, no flow control, read and write timeouts of 500 ms.
 *
 * Usage: open_configure [SERIAL] (MIREL0001 when none is given). Built with
 * MIREL_EXAMPLE_SIMULATE it first puts that device on the simulated bus. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>

#include "ftd2xx.h"

#ifdef _WIN32
#define SleepMs(ms) Sleep(ms)
#else
#include <time.h>
static void SleepMs(unsigned ms) {
  struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}
#endif

/* ---- Simulated bus only: a program for real devices leaves this block out ---------------- */
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static int PlugInDevice(const char* serial) { return MirelSim_AddDevice(0x0403, 0x8C70, serial) > 0; }
#endif
/* ---- End of the simulated bus block ------------------------------------------------------- */

/* Lists the ready devices until one has this serial number; 0 when none had it within 3 s.
 * Listing a device also gives it its serial settings: a device is listed before it is opened. */
static int AwaitListed(const char* serial) {
  unsigned waited;
  for (waited = 0; waited < 3000; waited += 20) {
    FT_DEVICE_LIST_INFO_NODE nodes[32];
    DWORD count = 0, i;
    if (FT_CreateDeviceInfoList(&count) != FT_OK) return 0;
    if (count > 32) count = 32;
    if (FT_GetDeviceInfoList(nodes, &count) == FT_OK) {
      for (i = 0; i < count; ++i) {
        if (strncmp(nodes[i].SerialNumber, serial, sizeof nodes[i].SerialNumber) == 0) return 1;
      }
    }
    SleepMs(20);
  }
  return 0;
}

static int Failed(const char* call, FT_STATUS status) {
  fprintf(stderr, "%s failed with status %lu\n", call, (unsigned long)status);
  return 1;
}

/* Opening sends no setting to the device: each one reaches it when its export runs. */
static int Configure(FT_HANDLE handle) {
  FT_STATUS status;
  if ((status = FT_SetBaudRate(handle, FT_BAUD_115200)) != FT_OK) return Failed("FT_SetBaudRate", status);
  if ((status = FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE)) != FT_OK) {
    return Failed("FT_SetDataCharacteristics", status);
  }
  if ((status = FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13)) != FT_OK) {
    return Failed("FT_SetFlowControl", status);
  }
  if ((status = FT_SetTimeouts(handle, 500, 500)) != FT_OK) return Failed("FT_SetTimeouts", status);
  return 0;
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
  FT_HANDLE handle = NULL;
  FT_STATUS status;
  int failed;
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevice(serial)) return 1;
#endif
  if (!AwaitListed(serial)) {
    fprintf(stderr, "no ready device has serial number %s\n", serial);
    return 1;
  }
  status = FT_OpenEx((PVOID)serial, FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (status != FT_OK) return Failed("FT_OpenEx", status);
  failed = Configure(handle);
  if (!failed) printf("%s open: 115200 baud, 8N1, no flow control, timeouts 500 ms\n", serial);
  status = FT_Close(handle);
  if (status != FT_OK) return Failed("FT_Close", status);
  return failed;
}
