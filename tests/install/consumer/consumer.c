// SPDX-License-Identifier: MIT
/* A host program built outside the tree, the way a user builds one: against the installed
 * headers and libraries (pkg-config, the CMake package, the Windows zip) or the project as a
 * subproject. It checks that mirelusb.h carries the package's version (EXPECTED_VERSION, given by
 * the build from pkg-config or the CMake package) and makes a few calls. With CONSUMER_SIMULATED
 * it runs on the simulated bus: a device in loopback is listed, opened, and gives back what was
 * written. Without it (the library for real devices) it lists what the machine has. */
#include <stdio.h>
#include <string.h>

#include "ftd2xx.h"
#include "mirelusb.h"
#ifdef CONSUMER_SIMULATED
#include "mirelsim.h"
#endif

static int Failed(const char *call, FT_STATUS status) {
  fprintf(stderr, "consumer: %s gave status %lu\n", call, (unsigned long)status);
  return 1;
}

#ifdef CONSUMER_SIMULATED
static int LoopBack(void) {
  const char serial[] = "CONSUMER1";
  const char sent[] = "installed";
  char received[sizeof sent] = {0};
  FT_DEVICE_LIST_INFO_NODE node;
  FT_HANDLE handle = NULL;
  DWORD count = 0, moved = 0;
  FT_STATUS status;
  int tries;
  const int id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
  if (id <= 0 || MirelSim_SetLoopback(id, 1) != 0) return Failed("MirelSim_AddDevice", 0);
  /* The device is listed once it has come back from its port cycle. */
  for (tries = 0; tries < 50 && count == 0; ++tries) {
    if ((status = FT_CreateDeviceInfoList(&count)) != FT_OK) return Failed("FT_CreateDeviceInfoList", status);
    MirelSim_WaitSettled(100);
  }
  if (count != 1) return Failed("FT_CreateDeviceInfoList (count)", count);
  if ((status = FT_GetDeviceInfoList(&node, &count)) != FT_OK) return Failed("FT_GetDeviceInfoList", status);
  if ((status = FT_OpenEx((PVOID)serial, FT_OPEN_BY_SERIAL_NUMBER, &handle)) != FT_OK) return Failed("FT_OpenEx", status);
  if ((status = FT_SetTimeouts(handle, 1000, 1000)) != FT_OK) return Failed("FT_SetTimeouts", status);
  if ((status = FT_Write(handle, (LPVOID)sent, sizeof sent, &moved)) != FT_OK || moved != sizeof sent)
    return Failed("FT_Write", status);
  if ((status = FT_Read(handle, received, sizeof received, &moved)) != FT_OK || moved != sizeof sent)
    return Failed("FT_Read", status);
  if (memcmp(sent, received, sizeof sent) != 0) return Failed("FT_Read (bytes)", 0);
  if ((status = FT_Close(handle)) != FT_OK) return Failed("FT_Close", status);
  printf("consumer: %s looped back \"%s\"\n", node.SerialNumber, received);
  return 0;
}
#endif

int main(void) {
  char version[32];
  DWORD word = 0, count = 0;
  FT_STATUS status;
  snprintf(version, sizeof version, "%d.%d.%d", MIRELUSB_VERSION_MAJOR, MIRELUSB_VERSION_MINOR,
           MIRELUSB_VERSION_PATCH);
  if (strcmp(version, EXPECTED_VERSION) != 0) {
    fprintf(stderr, "consumer: mirelusb.h says %s, the package %s\n", version, EXPECTED_VERSION);
    return 1;
  }
  if (MIRELUSB_VERSION != MIRELUSB_VERSION_ENCODE(MIRELUSB_VERSION_MAJOR, MIRELUSB_VERSION_MINOR, MIRELUSB_VERSION_PATCH))
    return Failed("MIRELUSB_VERSION", (FT_STATUS)MIRELUSB_VERSION);
  if ((status = FT_GetLibraryVersion(&word)) != FT_OK) return Failed("FT_GetLibraryVersion", status);
  printf("consumer: MirelUsb %s, D2XX version word 0x%08lx\n", version, (unsigned long)word);
#ifdef CONSUMER_SIMULATED
  (void)count;
  return LoopBack();
#else
  if ((status = FT_CreateDeviceInfoList(&count)) != FT_OK) return Failed("FT_CreateDeviceInfoList", status);
  printf("consumer: %lu devices ready\n", (unsigned long)count);
  return 0;
#endif
}
