// SPDX-License-Identifier: MIT
/* The emulated driver's control device: how the device host, the driver and the control client
 * (MirelSim-driver.dll) talk. Plain C, shared by the driver (kernel mode), the device host and
 * the client.
 *
 * The driver is thin: every request that reaches one of its device children (open, close,
 * control code, read, write, cancel) becomes a message for the device host, which answers it
 * with the generic-driver emulation of the simulated bus. The host keeps a fetch request pending
 * on the control device; the driver completes it with the next message. The host completes the
 * child's request with MirelDrvComplete. Plug and unplug go the other way: the host tells the
 * driver to add or drop a child, and the system announces the interface's arrival or removal. */
#ifndef MIRELDRV_PROTOCOL_H
#define MIRELDRV_PROTOCOL_H

/* \\.\MirelDrvControl in user mode. */
#define MIRELDRV_CONTROL_NAME L"\\Device\\MirelDrvControl"
#define MIRELDRV_CONTROL_LINK L"\\DosDevices\\MirelDrvControl"
#define MIRELDRV_CONTROL_PATH L"\\\\.\\MirelDrvControl"
#define MIRELDRV_SERVICE L"mireldrv"
#define MIRELDRV_BUS_HARDWARE_ID L"ROOT\\MIRELBUS"

/* Control codes of the control device: device type FILE_DEVICE_UNKNOWN, buffered, any access. */
#define MIRELDRV_CODE(function) ((0x22u << 16) | ((unsigned)(function) << 2))
enum {
  MirelDrvFetch = MIRELDRV_CODE(0x900),    /* host: out MirelDrvMessage + input bytes; pends */
  MirelDrvComplete = MIRELDRV_CODE(0x901), /* host: in MirelDrvCompletion + output bytes */
  MirelDrvPlug = MIRELDRV_CODE(0x902),     /* host: in MirelDrvChild */
  MirelDrvUnplug = MIRELDRV_CODE(0x903),   /* host: in MirelDrvChild (device only) */
  MirelDrvPnpPending = MIRELDRV_CODE(0x904), /* out 4 bytes: plugged children not yet started */
  MirelDrvMark = MIRELDRV_CODE(0x905),     /* out 4 bytes: the marker slot it toggled */
  MirelDrvSimCall = MIRELDRV_CODE(0x906),  /* client: in MirelDrvSimArgs + bytes; out result */
  MirelDrvInterfaceOn = MIRELDRV_CODE(0x907) /* in 4 bytes: a device id; out 4 bytes: 1 when a
                                                plugged child of it has its interface enabled */
};

/* What a message asks of the host. */
enum {
  MirelDrvOpen = 1,       /* notice: a handle on the device was opened (access, share) */
  MirelDrvClose = 2,      /* notice: the handle was closed */
  MirelDrvControl = 3,    /* a control code on the handle: code, input, room for output */
  MirelDrvRead = 4,       /* room for output */
  MirelDrvWrite = 5,      /* input */
  MirelDrvCancel = 6,     /* notice: a request on the handle was cancelled (code: its id) */
  MirelDrvCall = 7,       /* a control call of the client: input, room for output */
  MirelDrvSessionEnd = 8  /* notice: the client's session (handle) ended */
};

/* The most bytes a message or a completion carries beside its header. */
#define MIRELDRV_MAX_DATA 65536u

typedef struct MirelDrvMessage {
  unsigned id;         /* the request's id; 0 for a notice, which expects no completion */
  unsigned kind;       /* MirelDrvOpen ... */
  unsigned device;     /* the child's device id (MirelDrvOpen) */
  unsigned handle;     /* the handle the request is on (the driver's id), or the client's session */
  unsigned code;       /* control code */
  unsigned access;     /* MirelDrvOpen: desired access */
  unsigned share;      /* MirelDrvOpen: share mode */
  unsigned inputSize;  /* bytes that follow */
  unsigned outputSize; /* room for the answer */
} MirelDrvMessage;

typedef struct MirelDrvCompletion {
  unsigned id;
  long status;       /* NTSTATUS */
  unsigned value;    /* MirelDrvWrite: the bytes that went out */
  unsigned dataSize; /* output bytes that follow */
} MirelDrvCompletion;

typedef struct MirelDrvChild {
  unsigned device; /* the device id on the host's bus */
  unsigned short vid;
  unsigned short pid;
} MirelDrvChild;

/* The marker interfaces: on request the driver enables and disables the next of its slots, each
   an interface class of its own on the bus; a client that sees the slot's arrival knows that
   every device notification before it reached the client too. Slot n's class is
   {5F0C2E1A-8B7D-4C3E-9A61-2D4F7B1E9Cnn}. */
#define MIRELDRV_MARKER_CLASS_INIT(slot) \
  { 0x5F0C2E1Au, 0x8B7Du, 0x4C3Eu, { 0x9A, 0x61, 0x2D, 0x4F, 0x7B, 0x1E, 0x9C, (unsigned char)(slot) } }
#define MIRELDRV_MARKER_SLOTS 16u

#endif
