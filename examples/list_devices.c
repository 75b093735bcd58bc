/* list_devices: prints the Mirel devices that are ready, with their serial numbers and flags.
 *
 * A plain D2XX host program: it includes ftd2xx.h and links MirelUsb (MirelUsb.dll on Windows,
 * libmirelusb-sim.so on the simulated bus). Built with MIREL_EXAMPLE_SIMULATE it first puts two
 * devices on the simulated bus. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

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
static int PlugInDevices(void) {
  return MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0001") > 0 && MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0002") > 0;
}
#endif
/* ---- End of the simulated bus block ------------------------------------------------------- */

/* The first FT_CreateDeviceInfoList finds the devices; each appears in the list only after it
 * has cycled its port. Waits until at least one is ready and the count held still for 200 ms,
 * or 3 s passed. */
static DWORD AwaitDevices(void) {
  DWORD count = 0, last = 0;
  unsigned waited, steady = 0;
  for (waited = 0; waited < 3000; waited += 20) {
    if (FT_CreateDeviceInfoList(&count) != FT_OK) return 0;
    steady = count == last ? steady + 20 : 0;
    last = count;
    if (count > 0 && steady >= 200) break;
    SleepMs(20);
  }
  return count;
}

int main(void) {
  DWORD count, i;
  FT_STATUS status;
  FT_DEVICE_LIST_INFO_NODE* nodes;
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevices()) return 1;
#endif
  count = AwaitDevices();
  nodes = (FT_DEVICE_LIST_INFO_NODE*)calloc(count != 0 ? count : 1, sizeof *nodes);
  if (nodes == NULL) return 1;
  /* The count says how many nodes to fill; it may not exceed the number of ready devices. */
  status = FT_GetDeviceInfoList(nodes, &count);
  if (status != FT_OK) {
    fprintf(stderr, "FT_GetDeviceInfoList failed with status %lu\n", (unsigned long)status);
    free(nodes);
    return 1;
  }
  printf("%lu device(s) ready\n", (unsigned long)count);
  for (i = 0; i < count; ++i) {
    printf("  %lu: serial number %.16s, flags 0x%lx\n", (unsigned long)i, nodes[i].SerialNumber,
           (unsigned long)nodes[i].Flags);
  }
  free(nodes);
  return 0;
}
