// Moving bytes to and from an open device.
#include "api/export.h"

extern "C" {

// The device side arrives later; until then no handle names a device.
MIREL_EXPORT FT_STATUS WINAPI FT_Read(FT_HANDLE, LPVOID, DWORD, LPDWORD) { return FT_INVALID_HANDLE; }
MIREL_EXPORT FT_STATUS WINAPI FT_Write(FT_HANDLE, LPVOID, DWORD, LPDWORD) { return FT_INVALID_HANDLE; }

}  // extern "C"
