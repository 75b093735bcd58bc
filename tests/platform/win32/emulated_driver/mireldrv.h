// SPDX-License-Identifier: MIT
/* mireldrv.sys: a thin bus driver for the tests of MirelUsb.dll. Its bus device lists one child
 * per device that the device host has plugged in; each child registers the interface class of
 * the Mirel devices, so that SetupAPI lists it and the system announces its arrival and removal.
 * Every request on a child goes to the device host (protocol.h). Internal header of the driver. */
#ifndef MIRELDRV_H
#define MIRELDRV_H

#include <ntddk.h>

#include "protocol.h"

typedef enum { KindBus = 1, KindChild = 2, KindControl = 3 } DeviceKind;

/* Every device extension starts with its kind. */
typedef struct Bus {
  DeviceKind kind;
  PDEVICE_OBJECT lower;
} Bus;

typedef struct Child {
  DeviceKind kind;
  LIST_ENTRY link; /* in Driver.children */
  PDEVICE_OBJECT self;
  unsigned device;
  USHORT vid, pid;
  BOOLEAN plugged;     /* on the host's bus */
  BOOLEAN reported;    /* named in a bus relations answer at least once */
  BOOLEAN removed;     /* the system removed it */
  BOOLEAN interfaceOn; /* its interface is enabled */
  UNICODE_STRING interfaceLink;
  LONG openHandles;
} Child;

typedef struct Control {
  DeviceKind kind;
} Control;

/* The driver's one state. `lock` guards the lists and the children's flags; `pnpLock` (a
   passive-level lock) orders the interface state changes. */
typedef struct Driver {
  PDRIVER_OBJECT object;
  KSPIN_LOCK lock;
  KEVENT pnpLock;
  PDEVICE_OBJECT bus;
  PDEVICE_OBJECT busPdo;
  PDEVICE_OBJECT control;
  LIST_ENTRY children;
  LIST_ENTRY fetches; /* the host's fetch requests, waiting for a message */
  LIST_ENTRY notices; /* Notice items not yet fetched */
  LIST_ENTRY waiting; /* forwarded requests not yet fetched */
  LIST_ENTRY sent;    /* forwarded requests the host fetched and has yet to complete */
  ULONG nextId;
  ULONG nextHandle;
  ULONG markerCount;
  UNICODE_STRING markers[MIRELDRV_MARKER_SLOTS];
} Driver;

extern Driver driver;

#define PoolTag 0x6C72694Du /* "Mirl" */

static inline DeviceKind KindOf(PDEVICE_OBJECT device) { return *(DeviceKind*)device->DeviceExtension; }

NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information);
/* The file object of the request (the system may give it in the stack or in the IRP). */
PFILE_OBJECT FileOf(PIRP irp);
void PnpLock(void);
void PnpUnlock(void);

/* mireldrv_pnp.c */
NTSTATUS NTAPI AddBus(PDRIVER_OBJECT object, PDEVICE_OBJECT pdo);
NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS PlugChild(const MirelDrvChild* child);
NTSTATUS UnplugChild(unsigned device);
ULONG PnpPending(void);
/* Whether a plugged child of the device has its interface enabled, the system told so. */
BOOLEAN InterfaceOn(unsigned device);
NTSTATUS ToggleMarker(ULONG* slot);
/* A new handle on a plugged child (0 when it is not plugged), and the close of one; the last
   close of a removed child deletes it. */
unsigned ChildHandleOpened(Child* child);
void ChildHandleClosed(Child* child);

/* mireldrv_transport.c */
NTSTATUS Forward(PIRP irp, unsigned kind, unsigned handle);
NTSTATUS Notify(const MirelDrvMessage* message);
NTSTATUS NotifyHandle(unsigned kind, unsigned handle);
NTSTATUS Fetch(PIRP irp);
NTSTATUS CompleteForwarded(const MirelDrvCompletion* completion, ULONG size);

#endif
