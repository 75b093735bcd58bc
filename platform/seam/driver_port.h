// SPDX-License-Identifier: MIT
// The driver port: file handles on device interface paths and the I/O-control requests of the
// generic vendor USB driver. Backends: platform/win32/driver (MirelUsb.dll: the system's file
// and DeviceIoControl calls, which pass the control codes and records of driver_ioctl.h through
// unchanged to the driver), platform/libusb (libmirelusb.so) and platform/sim (both simulated-bus
// libraries); the last two interpret those codes and records themselves (driver_rules.h).
//
// A handle is a device handle when opened; IoctlBindPipe makes it a pipe handle, on which only
// reads or writes (by the pipe's direction) and cancel and close are asked for. The core opens a
// device handle and, beside it, one handle per pipe, and closes them in any order.
//
// Threads: every call may come from any thread, on several handles of one device at once; a
// cancel or a close comes from another thread than the one blocked on the handle. Every call is
// synchronous: it blocks the calling thread until the driver answers. A call that fails returns
// false (or SYS_INVALID_HANDLE) and sets the calling thread's last error. The codes named below
// are those of the interpreting backends (libusb, sim); on Windows they are the driver's and the
// system's.
#pragma once
#include "seam/types.h"

enum : uint32_t {
  SYS_ACCESS_READ = 0x80000000u,   // generic read access
  SYS_ACCESS_WRITE = 0x40000000u,  // generic write access
  SYS_SHARE_READ = 0x00000001u,
  SYS_SHARE_WRITE = 0x00000002u,
};

// Opens an existing device interface path (never creates one; letter case does not matter), with
// no flags and no security attributes. Returns the new handle, or SYS_INVALID_HANDLE: a null
// path (SYS_ERROR_INVALID_PARAMETER), a path that is unknown or whose device is unplugged
// (SYS_ERROR_FILE_NOT_FOUND), a sharing mode that an open handle excludes (sim: 0 shares nothing
// and excludes every other handle on the device, SYS_ERROR_ACCESS_DENIED; libusb knows no sharing
// and excludes nothing). libusb and sim never give a handle value out twice, so a closed one
// stays unknown.
SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share);
// Sends one control request with its input record and output buffer (either may be null with
// size 0) and waits for the answer, at most the driver's request timeout (DeviceParameters).
// *returned (when not null) receives the number of output bytes the driver wrote (libusb and sim
// store 0 on a failure).
// Fails with SYS_ERROR_INVALID_PARAMETER for an unknown code, a request not of its shape
// (DriverRequestFits) or a handle bound to a pipe; SYS_ERROR_INVALID_HANDLE for an unknown
// handle; SYS_ERROR_DEVICE_NOT_CONNECTED when the device left since the handle was opened.
bool Sys_DriverControl(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t* returned);
// Reads at most size bytes from the IN pipe the handle is bound to: one read waits for and
// returns the data of one transfer (every packet the device has, up to a short one). A device
// may leave an IN transfer unanswered while it has nothing to send (it answers NAK): waitMs,
// when not 0, bounds this read's wait as the driver's request timeout bounds every request,
// whichever ends first (Windows: the read is cancelled then); 0 leaves it to the request
// timeout. *got (when not null) receives the count: 0 on a failure, but libusb leaves it as it
// was when it refuses a null buffer. Bytes that arrived before the read ended are never dropped:
// libusb returns them with success even when a timeout, a cancel or an unplug ended the transfer.
// Fails with SYS_ERROR_OPERATION_ABORTED (cancelled, or the handle closed meanwhile),
// SYS_ERROR_DEVICE_NOT_CONNECTED (the device left), SYS_ERROR_WAIT_TIMEOUT (waitMs or the
// driver's request timeout passed; a request timeout of 0 waits without end),
// SYS_ERROR_INVALID_PARAMETER (not bound to an IN pipe, or a null buffer with a size),
// SYS_ERROR_ACCESS_DENIED (opened without read access), SYS_ERROR_INVALID_HANDLE (unknown handle).
bool Sys_DriverRead(SysHandle handle, void* buffer, uint32_t size, uint32_t waitMs, uint32_t* got);
// Writes the bytes to the OUT pipe the handle is bound to and waits until the device took them;
// *sent (when not null) receives how many went out, also when the write fails part way (sim),
// and like *got of a read it is left as it was when libusb refuses a null buffer. It
// fails as Sys_DriverRead does (write access, an OUT pipe); libusb reports a transfer that moved
// any byte before it ended as a success with that count.
bool Sys_DriverWrite(SysHandle handle, const void* bytes, uint32_t size, uint32_t* sent);
// Cancels the reads and writes pending on the handle, whichever thread waits in them: they
// return failing (SYS_ERROR_OPERATION_ABORTED), or with the bytes they already moved. True also
// when nothing is pending and when the device has left; SYS_ERROR_INVALID_HANDLE for an unknown
// handle. It reaches only what is pending when it runs: the handle stays open, and a read or
// write that reaches the driver just after waits as usual (the core's pipe streams therefore
// cancel again until their transfer has ended). Returns at once.
bool Sys_DriverCancel(SysHandle handle);
// Closes the handle; the core cancels what is pending on it first (libusb and sim also end a read
// or write still pending as Sys_DriverCancel does). It must not be used afterwards (an unknown
// handle fails with SYS_ERROR_INVALID_HANDLE).
bool Sys_DriverClose(SysHandle handle);
// The location of the device behind an interface path, as D2XX hosts read it (the LocId of the
// device list): the bus number times 0x100 plus the port chain, one hex digit per port; 0 where
// the backend knows no location. Optional: Windows reads the location that the system keeps for the
// present device (its hub driver's "Port_#0002.Hub_#0001": the hub's number times 0x100 plus the
// port, also for a device that has left; 0 for a text of another form); libusb reads it from the path itself,
// present device or not (0 for a path not of its form); the simulated bus gives the device's id
// (0 for an unknown path). The core asks once each time it inspects an arriving device and
// keeps the answer in the device's record for the listings.
uint32_t Sys_DriverLocationId(const WideChar* path);
