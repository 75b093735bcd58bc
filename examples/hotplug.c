/* hotplug: follows a device as it leaves and returns. The device record stays with the library
 * while the device is away, and the device is listed and can be opened again once it is back.
 *
 * Usage: hotplug [SERIAL] (MIREL0001 when none is given). On real hardware it asks you to pull
 * the device out and plug it back in; built with MIREL_EXAMPLE_SIMULATE the simulated bus does
 * both. */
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
#define WAIT_MS 5000u
static int g_device;
static int PlugInDevice(const char* serial) { return (g_device = MirelSim_AddDevice(0x0403, 0x8C70, serial)) > 0; }
static void Unplug(const char* serial) { (void)serial, MirelSim_Unplug(g_device); }
static void PlugBackIn(const char* serial) { (void)serial, MirelSim_Plug(g_device); }
/* ---- End of the simulated bus block ------------------------------------------------------- */
#else
#define WAIT_MS 60000u
static void Unplug(const char* serial) { printf("Pull %s out now.\n", serial), fflush(stdout); }
static void PlugBackIn(const char* serial) { printf("Plug %s back in now.\n", serial), fflush(stdout); }
#endif

/* 1 while a ready device has this serial number, 0 when none has, -1 when the list failed. */
static int IsListed(const char* serial) {
  FT_DEVICE_LIST_INFO_NODE nodes[32];
  DWORD count = 0, i;
  if (FT_CreateDeviceInfoList(&count) != FT_OK) return -1;
  if (count > 32) count = 32;
  /* A device that leaves between the two calls makes the count too large: the next poll retries. */
  if (FT_GetDeviceInfoList(nodes, &count) != FT_OK) return 0;
  for (i = 0; i < count; ++i) {
    if (strncmp(nodes[i].SerialNumber, serial, sizeof nodes[i].SerialNumber) == 0) return 1;
  }
  return 0;
}

/* Polls the list until the device is listed (present 1) or gone (present 0); 0 on timeout. */
static int AwaitListed(const char* serial, int present, unsigned timeoutMs) {
  unsigned waited;
  for (waited = 0; waited < timeoutMs; waited += 20) {
    const int listed = IsListed(serial);
    if (listed < 0) return 0;
    if (listed == present) return 1;
    SleepMs(20);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
  FT_HANDLE handle = NULL;
  FT_STATUS status;
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInDevice(serial)) return 1;
#endif
  if (!AwaitListed(serial, 1, WAIT_MS)) return fprintf(stderr, "%s is not listed\n", serial), 1;
  printf("%s is listed\n", serial);
  Unplug(serial);
  if (!AwaitListed(serial, 0, WAIT_MS)) return fprintf(stderr, "%s did not leave\n", serial), 1;
  printf("%s left\n", serial);
  PlugBackIn(serial);
  if (!AwaitListed(serial, 1, WAIT_MS)) return fprintf(stderr, "%s did not come back\n", serial), 1;
  printf("%s is back\n", serial);
  status = FT_OpenEx((PVOID)serial, FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (status != FT_OK) return fprintf(stderr, "FT_OpenEx failed with status %lu\n", (unsigned long)status), 1;
  printf("%s opened again\n", serial);
  return FT_Close(handle) == FT_OK ? 0 : 1;
}
