// Opening a listed device by its serial number, and closing it.
#include "api/export.h"

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
  if (pArg1 == nullptr || pHandle == nullptr) return FT_INVALID_PARAMETER;
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER && Flags != FT_OPEN_BY_DESCRIPTION &&
      Flags != FT_OPEN_BY_LOCATION)
    return FT_INVALID_PARAMETER;
  *pHandle = nullptr;
  // Opening by description or by location is not served.
  if (Flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_IO_ERROR;
  // Opening by serial number arrives with the device side; until then no device is ready.
  return FT_IO_ERROR;
}

// The device side arrives later; until then no handle names a device.
MIREL_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE) { return FT_INVALID_HANDLE; }

}  // extern "C"
