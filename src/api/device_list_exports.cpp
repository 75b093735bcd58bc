// SPDX-License-Identifier: MIT
// The D2XX device list: counting and listing the devices that are ready for the host.
#include <atomic>
#include <cstring>
#include <vector>

#include "api/device_info_node.h"
#include "api/device_list.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "management/lifecycle.h"
#include "management/registry.h"
#include "management/setup.h"

namespace {

// The pairs registered when the host has not registered two of its own.
struct DefaultPair {
  DWORD vid;
  DWORD pid;
};
constexpr DefaultPair kDefaultPairs[] = {{0x0403, 0x8C70}, {0x25E9, 0x03E8}};

std::atomic<bool> firstListDone{false};

}  // namespace

FT_STATUS MirelUsb_PrepareDeviceList() {
  // A part of the set-up that failed is reported, and set up again at the next call.
  FT_STATUS status = MirelUsb_StatusFromResult(USBDeviceIO_InitDeviceHandling());
  // A pair that is registered already reports FT_OK, so with one of the two present the other
  // is added; two registrations of the host's own keep the defaults out. They are registered
  // also while a part of the set-up fails, so that the devices found later are served.
  if (DeviceHandlingInitialised.load() && Registry_Count(RegistrationList.load()) < 2) {
    for (const DefaultPair& pair : kDefaultPairs) {
      const FT_STATUS registered = MirelUsb_RegisterVIDPID(pair.vid, pair.pid);
      if (registered == FT_OK) continue;
      if (status == FT_OK) status = registered;
      break;
    }
  }
  // Devices whose arrival a refused request ended get their arrival again.
  if (DeviceHandlingInitialised.load()) USBDeviceIO_RetryArrivals();
  // The first listing of the process may wait for the devices found at set-up (the profile's rule).
  // Done once it has waited, so that a second first call at the same time waits as well.
  const uint32_t perDeviceMs = ProfileSet_Active().rules.firstListWaitMs;
  if (perDeviceMs != 0 && !firstListDone.load()) {
    USBDeviceIO_AwaitPortCycles(perDeviceMs);
    firstListDone.store(true);
  }
  return status;
}

FT_STATUS MirelUsb_PrepareFirstUse() {
  if (DeviceHandlingInitialised.load() && firstListDone.load()) return FT_OK;
  return MirelUsb_PrepareDeviceList();
}

DWORD MirelUsb_ReadyDeviceCount() {
  return DeviceHandlingInitialised.load() ? Registry_Count(ReadyDeviceList.load()) : 0;
}

std::vector<USBDeviceInformation*> MirelUsb_ListedDevices() {
  if (!DeviceHandlingInitialised.load()) return {};
  return Registry_Snapshot(ReadyDeviceList.load());
}

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs) {
  ProfileSet_Active();
  if (lpdwNumDevs == nullptr) return FT_INVALID_PARAMETER;
  const FT_STATUS status = MirelUsb_PrepareDeviceList();
  *lpdwNumDevs = MirelUsb_ReadyDeviceCount();
  return status;
}

MIREL_EXPORT FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, LPDWORD lpdwNumDevs) {
  const ProfileSet& profile = ProfileSet_Active();
  if (pDest == nullptr) return FT_INVALID_PARAMETER;
  // One copy of the ready list answers both the count check and the filling: the detection
  // thread may change the list meanwhile, and a host must never get a node it did not ask for
  // filled from another reading than the count it was checked against.
  const std::vector<USBDeviceInformation*> devices = MirelUsb_ListedDevices();
  // The first node is cleared also when the count is refused below.
  std::memset(pDest, 0, sizeof *pDest);
  // The caller names how many nodes it wants, at most as many as are listed; the count is
  // left as it was given.
  if (lpdwNumDevs == nullptr || *lpdwNumDevs > devices.size()) return FT_INVALID_PARAMETER;
  // Every wanted node is cleared before it is filled, so that none keeps the caller's bytes.
  for (DWORD i = 0; i < *lpdwNumDevs; ++i) {
    std::memset(&pDest[i], 0, sizeof pDest[i]);
    profile.fillNode(devices[i], &pDest[i]);
  }
  return FT_OK;
}

}  // extern "C"
