#include "api/export.h"

// Major 1, minor 6, build 3 in the three low bytes, as D2XX encodes its versions.
static const DWORD libraryVersion = 0x00010603;

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_GetLibraryVersion(LPDWORD lpdwVersion) {
  D2xxProfile_Get();
  if (lpdwVersion == nullptr) return FT_INVALID_PARAMETER;
  *lpdwVersion = libraryVersion;
  return FT_OK;
}

}  // extern "C"
