// The driver port: file handles on device interface paths and the I/O-control requests of the
// generic vendor USB driver. On Windows these are the system's file and DeviceIoControl calls,
// which pass the control codes and records of driver_ioctl.h through unchanged; every other
// backend interprets those codes and records itself (the simulated bus does).
//
// Every call is synchronous: it blocks the calling thread until the driver answers. A call that
// fails returns false (or SYS_INVALID_HANDLE) and sets the calling thread's last error.
#pragma once
#include "seam/types.h"

enum : uint32_t {
  SYS_ACCESS_READ = 0x80000000u,   // generic read access
  SYS_ACCESS_WRITE = 0x40000000u,  // generic write access
  SYS_SHARE_READ = 0x00000001u,
  SYS_SHARE_WRITE = 0x00000002u,
};

// Opens an existing device interface path (never creates one), with no flags and no security
// attributes. Returns the new handle, or SYS_INVALID_HANDLE when the path is unknown, its device
// is unplugged or the sharing is refused.
SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share);
// Sends one control request with its input record and output buffer (either may be null with
// size 0). *returned receives the number of output bytes the driver wrote.
bool Sys_DriverControl(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t* returned);
// Reads at most size bytes from the pipe the handle is bound to; *got receives the count. On a
// handle bound to an IN pipe, one read returns the data of one transfer.
bool Sys_DriverRead(SysHandle handle, void* buffer, uint32_t size, uint32_t* got);
// Writes the bytes to the pipe the handle is bound to; *sent receives how many went out.
bool Sys_DriverWrite(SysHandle handle, const void* bytes, uint32_t size, uint32_t* sent);
// Cancels the I/O pending on the handle: blocked reads and writes return failing
// (SYS_ERROR_OPERATION_ABORTED). The handle stays open.
bool Sys_DriverCancel(SysHandle handle);
// Closes the handle. It must not be used afterwards.
bool Sys_DriverClose(SysHandle handle);
// The location of the device behind an interface path, as D2XX hosts read it (the LocId of the
// device list): the bus number times 0x100 plus the port chain, one hex digit per port; 0 where
// the platform gives no location (an unknown path included). The simulated bus gives its device id.
uint32_t Sys_DriverLocationId(const WideChar* path);
