// SPDX-License-Identifier: MIT
/* typical_host: a D2XX host program in plain C, written the way such hosts commonly are: it
 * lists the devices, opens the first by index, purges, sets the line and the latency timer,
 * raises DTR and RTS, writes a message, waits on its event until the queue holds the answer,
 * reads it, checks the modem status and closes. It needs the full D2XX profile
 * (MIRELUSB_D2XX=full in the environment). On real hardware the device needs a loopback plug
 * with its TX joined to RX (and RTS to CTS, DTR to DSR); built with MIREL_EXAMPLE_SIMULATE it
 * puts a device in loopback on the simulated bus.
 *
 * Usage: typical_host */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ftd2xx.h"

#ifndef _WIN32
#include <pthread.h>
#include <time.h>
#endif

/* ---- Simulated bus only: a program for real devices leaves this block out ---------------- */
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static int PlugInLoopbackDevice(void) {
  int id = MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0001");
  /* The host's own environment chooses the profile; this run chooses it for the host. */
  setenv("MIRELUSB_D2XX", "full", 0);
  return id > 0 && MirelSim_SetLoopback(id, 1) == 0;
}
#endif
/* ---- End of the simulated bus block ------------------------------------------------------- */

#define CHECK(call)                                                         \
  do {                                                                      \
    FT_STATUS status_ = (call);                                             \
    if (status_ != FT_OK) {                                                 \
      fprintf(stderr, "%s failed with status %lu\n", #call, (unsigned long)status_); \
      return 0;                                                             \
    }                                                                       \
  } while (0)

/* The event the library signals when bytes arrive. */
#ifdef _WIN32
typedef HANDLE HostEvent;
static int EventInit(HostEvent* event) { return (*event = CreateEvent(NULL, FALSE, FALSE, NULL)) != NULL; }
static void EventWait(HostEvent* event, int ms) { WaitForSingleObject(*event, (DWORD)ms); }
static void EventFree(HostEvent* event) { CloseHandle(*event); }
static PVOID EventParam(HostEvent* event) { return *event; }
#else
typedef EVENT_HANDLE HostEvent;
static int EventInit(HostEvent* event) {
  pthread_mutex_init(&event->eMutexVar, NULL);
  pthread_cond_init(&event->eCondVar, NULL);
  event->iVar = 0;
  return 1;
}
static void EventWait(HostEvent* event, int ms) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (long)(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&event->eMutexVar);
  while (event->iVar == 0 && pthread_cond_timedwait(&event->eCondVar, &event->eMutexVar, &until) == 0) {
  }
  event->iVar = 0;
  pthread_mutex_unlock(&event->eMutexVar);
}
static void EventFree(HostEvent* event) {
  pthread_cond_destroy(&event->eCondVar);
  pthread_mutex_destroy(&event->eMutexVar);
}
static PVOID EventParam(HostEvent* event) { return event; }
#endif

/* Prints the devices and returns how many there are. */
static int ListDevices(void) {
  DWORD count = 0, i;
  FT_DEVICE_LIST_INFO_NODE nodes[16];
  CHECK(FT_CreateDeviceInfoList(&count));
  if (count > 16) count = 16;
  if (count == 0) {
    fprintf(stderr, "no device\n");
    return 0;
  }
  CHECK(FT_GetDeviceInfoList(nodes, &count));
  for (i = 0; i < count; ++i) {
    printf("device %lu: serial %s, id 0x%08lX, location 0x%lX%s\n", (unsigned long)i, nodes[i].SerialNumber,
           (unsigned long)nodes[i].ID, (unsigned long)nodes[i].LocId,
           (nodes[i].Flags & FT_FLAGS_OPENED) ? ", open" : "");
  }
  return (int)count;
}

static int Configure(FT_HANDLE handle) {
  CHECK(FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX));
  CHECK(FT_SetBaudRate(handle, FT_BAUD_115200));
  CHECK(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE));
  CHECK(FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0));
  CHECK(FT_SetTimeouts(handle, 500, 500));
  CHECK(FT_SetLatencyTimer(handle, 2));
  CHECK(FT_SetDtr(handle));
  CHECK(FT_SetRts(handle));
  return 1;
}

/* Writes the message, waits until the queue holds as many bytes, reads them and compares. */
static int Exchange(FT_HANDLE handle, HostEvent* event, const char* message) {
  char back[64];
  DWORD length = (DWORD)strlen(message), written = 0, queued = 0, got = 0;
  int waits = 0;
  CHECK(FT_SetEventNotification(handle, FT_EVENT_RXCHAR, EventParam(event)));
  CHECK(FT_Write(handle, (LPVOID)message, length, &written));
  CHECK(FT_GetQueueStatus(handle, &queued));
  while (queued < length && waits++ < 20) {
    EventWait(event, 250);
    CHECK(FT_GetQueueStatus(handle, &queued));
  }
  if (queued < length) {
    fprintf(stderr, "only %lu of %lu bytes came back\n", (unsigned long)queued, (unsigned long)length);
    return 0;
  }
  CHECK(FT_Read(handle, back, length, &got));
  back[got] = '\0';
  printf("wrote %lu bytes, %lu queued, read back %lu: %s\n", (unsigned long)written, (unsigned long)queued,
         (unsigned long)got, back);
  return got == length && memcmp(back, message, length) == 0;
}

/* With the loopback plug, DSR follows DTR and CTS follows RTS. */
static int CheckModemStatus(FT_HANDLE handle) {
  ULONG status = 0;
  CHECK(FT_GetModemStatus(handle, &status));
  printf("modem status 0x%02lX: CTS %s, DSR %s\n", (unsigned long)(status & 0xFF), (status & 0x10) ? "on" : "off",
         (status & 0x20) ? "on" : "off");
  return (status & 0x30) == 0x30;
}

int main(void) {
  FT_HANDLE handle = NULL;
  HostEvent event;
  int worked;
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInLoopbackDevice()) return 1;
#endif
  if (ListDevices() == 0) return 1;
  if (FT_Open(0, &handle) != FT_OK) {
    fprintf(stderr, "FT_Open(0) failed\n");
    return 1;
  }
  if (!EventInit(&event)) return 1;
  worked = Configure(handle) && Exchange(handle, &event, "Hello from a typical host") && CheckModemStatus(handle);
  if (FT_Close(handle) != FT_OK) worked = 0;
  EventFree(&event); /* after FT_Close, the library signals it no more */
  printf("%s\n", worked ? "typical host finished" : "typical host failed");
  return worked ? 0 : 1;
}
