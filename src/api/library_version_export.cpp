// SPDX-License-Identifier: MIT
#include "api/export.h"


extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_GetLibraryVersion(LPDWORD lpdwVersion) {
  D2xxProfile_Get();
  if (lpdwVersion == nullptr) return FT_INVALID_PARAMETER;
  *lpdwVersion = kLibraryVersion;
  return FT_OK;
}

}  // extern "C"
