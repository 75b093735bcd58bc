// The D2XX device list: counting and listing the devices that are ready for the host.
#include <cstring>

#include "api/export.h"

// The number of devices ready for the host. The device side arrives later; until then no
// device handling exists and none is ready.
static DWORD ReadyDeviceCount() { return 0; }

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs) {
  if (lpdwNumDevs == nullptr) return FT_INVALID_PARAMETER;
  *lpdwNumDevs = ReadyDeviceCount();
  return FT_OK;
}

MIREL_EXPORT FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest,
                                                   LPDWORD lpdwNumDevs) {
  if (pDest == nullptr) return FT_INVALID_PARAMETER;
  const DWORD listed = ReadyDeviceCount();
  // The first node is cleared also when the count is refused below.
  std::memset(pDest, 0, sizeof *pDest);
  // The caller names how many nodes it wants, at most as many as are listed; the count is
  // left as it was given.
  if (lpdwNumDevs == nullptr || *lpdwNumDevs > listed) return FT_INVALID_PARAMETER;
  return FT_OK;
}

}  // extern "C"
