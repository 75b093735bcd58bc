/* send_receive: writes a message to a device and reads it back. On real hardware the device
 * needs a loopback plug (its TX joined to its RX); built with MIREL_EXAMPLE_SIMULATE it puts a
 * device in loopback on the simulated bus.
 *
 * Usage: send_receive [SERIAL] (MIREL0001 when none is given). */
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
static int PlugInLoopbackDevice(const char* serial) {
  const int id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
  return id > 0 && MirelSim_SetLoopback(id, 1) == 0;
}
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

/* Writes the message and reads until as many bytes came back or a read brought none: a read
 * ends when its buffer is full or when no byte arrived within the read timeout. */
static int Exchange(FT_HANDLE handle, const char* message) {
  char back[64] = {0};
  const DWORD length = (DWORD)strlen(message);
  DWORD written = 0, got = 0, received;
  FT_STATUS status;
  if ((status = FT_SetBaudRate(handle, FT_BAUD_115200)) != FT_OK) return Failed("FT_SetBaudRate", status);
  if ((status = FT_SetTimeouts(handle, 200, 200)) != FT_OK) return Failed("FT_SetTimeouts", status);
  if ((status = FT_Write(handle, (LPVOID)message, length, &written)) != FT_OK) return Failed("FT_Write", status);
  do {
    received = 0;
    if ((status = FT_Read(handle, back + got, length - got, &received)) != FT_OK) return Failed("FT_Read", status);
    got += received;
  } while (got < length && received != 0);
  printf("sent %lu bytes, read back %lu: %s\n", (unsigned long)written, (unsigned long)got, back);
  return got == length && memcmp(back, message, length) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
  FT_HANDLE handle = NULL;
  FT_STATUS status;
  int failed;
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInLoopbackDevice(serial)) return 1;
#endif
  if (!AwaitListed(serial)) {
    fprintf(stderr, "no ready device has serial number %s\n", serial);
    return 1;
  }
  status = FT_OpenEx((PVOID)serial, FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (status != FT_OK) return Failed("FT_OpenEx", status);
  failed = Exchange(handle, "Hello, Mirel!");
  status = FT_Close(handle);
  if (status != FT_OK) return Failed("FT_Close", status);
  return failed;
}
