// SPDX-License-Identifier: MIT
// The library's own exports: the vendor and product id pairs that it serves.
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "management/setup.h"

namespace {

// The low 16 bits of an id argument count.
uint16_t IdOf(DWORD argument) { return static_cast<uint16_t>(argument & 0xFFFFu); }

}  // namespace

extern "C" {

// Every pair is served with the Mirel device's methods of the profile; the registration keeps
// its own copy.
MIREL_EXPORT FT_STATUS WINAPI MirelUsb_RegisterVIDPID(DWORD vid, DWORD pid) {
  const DeviceMethods methods = ProfileSet_Active().deviceMethods();
  return MirelUsb_StatusFromResult(USBDeviceIO_RegisterVIDPID(IdOf(vid), IdOf(pid), &methods));
}

MIREL_EXPORT FT_STATUS WINAPI MirelUsb_UnRegisterVIDPID(DWORD vid, DWORD pid) {
  ProfileSet_Active();
  return MirelUsb_StatusFromResult(USBDeviceIO_UnRegisterVIDPID(IdOf(vid), IdOf(pid)));
}

// The records stay in the present-device list; matching lists the ones that a registration
// still serves again, an open one closed first.
MIREL_EXPORT FT_STATUS WINAPI MirelUsb_ClearRegister(void) {
  ProfileSet_Active();
  return MirelUsb_StatusFromResult(USBDeviceIO_ClearRegister());
}

}  // extern "C"
