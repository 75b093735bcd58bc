// The library's own exports: the vendor and product id pairs that it serves.
#include "api/export.h"
#include "api/status_mapping.h"

extern "C" {

// The device side arrives later; until then device handling is never set up.
MIREL_EXPORT FT_STATUS WINAPI MirelUsb_RegisterVIDPID(DWORD, DWORD) {
  return MirelUsb_StatusFromResult(ResultNotSetUp);
}

MIREL_EXPORT FT_STATUS WINAPI MirelUsb_UnRegisterVIDPID(DWORD, DWORD) {
  return MirelUsb_StatusFromResult(ResultNotSetUp);
}

MIREL_EXPORT FT_STATUS WINAPI MirelUsb_ClearRegister(void) {
  return MirelUsb_StatusFromResult(ResultNotSetUp);
}

}  // extern "C"
