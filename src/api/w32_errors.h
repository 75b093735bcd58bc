// SPDX-License-Identifier: MIT
// The error codes of the Win32-style calls (FT_W32_GetLastError), with the Windows serial API's
// numbers, from the D2XX status that the same failure gives a D2XX call.
#pragma once
#include "ftd2xx.h"

// Pure: FT_OK gives ERROR_SUCCESS; a handle that names no open device ERROR_INVALID_HANDLE; no
// device matching ERROR_FILE_NOT_FOUND; a device open already ERROR_ACCESS_DENIED; a bad
// argument or value ERROR_INVALID_PARAMETER; a device that left or has no device handle
// ERROR_DEVICE_NOT_CONNECTED; FT_INSUFFICIENT_RESOURCES ERROR_NOT_ENOUGH_MEMORY; a call not
// served ERROR_NOT_SUPPORTED; anything else (a refused request, a failed transfer, a set-up that
// failed) ERROR_GEN_FAILURE.
DWORD W32Errors_FromStatus(FT_STATUS status);
