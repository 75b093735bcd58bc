// The line settings of an open device, and the device reset.
#include "api/export.h"

extern "C" {

// The device side arrives later; until then no handle names a device.
MIREL_EXPORT FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE, ULONG) { return FT_INVALID_HANDLE; }
MIREL_EXPORT FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE, ULONG, ULONG) { return FT_INVALID_HANDLE; }
MIREL_EXPORT FT_STATUS WINAPI FT_SetDataCharacteristics(FT_HANDLE, UCHAR, UCHAR, UCHAR) { return FT_INVALID_HANDLE; }
MIREL_EXPORT FT_STATUS WINAPI FT_SetFlowControl(FT_HANDLE, USHORT, UCHAR, UCHAR) { return FT_INVALID_HANDLE; }
MIREL_EXPORT FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE) { return FT_INVALID_HANDLE; }

}  // extern "C"
