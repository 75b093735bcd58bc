// SPDX-License-Identifier: MIT
#include "api/export.h"
#include "api/profile.h"


extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_GetLibraryVersion(LPDWORD lpdwVersion) {
  // The result is dropped; asking before the null check lets even a refused call fix the profile.
  ProfileSet_Active();
  if (lpdwVersion == nullptr) return FT_INVALID_PARAMETER;
  *lpdwVersion = kLibraryVersion;
  return FT_OK;
}

}  // extern "C"
