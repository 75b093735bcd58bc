// SPDX-License-Identifier: MIT
// The frame of the Win32-style calls (FT_W32_*) in the full profile, and their last error.
//
// A call on a handle enters with W32Call_Enter: the handle must be a device's, whose device is
// open. A call that fails keeps its error code as the handle's last error (FT_W32_GetLastError),
// and as the calling thread's when the handle names no device; on Windows the system's last
// error of the thread is set too, for hosts that ask GetLastError. A successful call leaves the
// last error as it was, as the system's calls do.
#pragma once
#include "api/export.h"

struct USBDeviceInformation;
struct W32Port;

struct W32Call {
  DWORD error;  // ERROR_SUCCESS: the call goes on with the record and its port
  USBDeviceInformation* record;
  W32Port* port;
};

// A handle that names no device: ERROR_INVALID_HANDLE. A device that is not open:
// ERROR_DEVICE_NOT_CONNECTED while FT_W32_CreateFile's open of it stands (its device left), else
// ERROR_INVALID_HANDLE. No memory for the port: ERROR_NOT_ENOUGH_MEMORY. The error is kept (see
// above) before the call is given back. Only for the full profile.
W32Call W32Call_Enter(FT_HANDLE handle);
// The device's record and port whatever its state (none for a handle that names no device, or no
// port); for FT_W32_CloseHandle and FT_W32_GetLastError.
W32Call W32Call_Find(FT_HANDLE handle);

// Keeps the error (ERROR_SUCCESS keeps nothing) and gives TRUE for ERROR_SUCCESS, else FALSE.
BOOL W32Call_End(const W32Call& call, DWORD error);
// The error of a call that has no handle (FT_W32_CreateFile): the calling thread's.
void W32Call_ThreadErrorSet(DWORD error);
// The last error of the handle's calls, or the calling thread's for a handle without a port.
DWORD W32Call_LastError(FT_HANDLE handle);
