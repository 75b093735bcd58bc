// SPDX-License-Identifier: MIT
/**
 * @file mirelusb.h
 * The profile first: libmirelusb.so and libmirelusb-sim.so serve the full D2XX profile unless the
 * environment variable MIRELUSB_D2XX is "classic"; MirelUsb.dll and MirelUsb-sim.dll serve the
 * classic profile unless it is "full". The value is read without regard to case, at the first
 * exported call, and kept for the process (ftd2xx.h says what each profile serves).
 *
 * MirelUsb's own exports next to the D2XX set (it includes ftd2xx.h): the host chooses which vendor
 * and product id pairs the library serves, and the package's version. Each id is passed as a 32-bit
 * argument of which the low 16 bits count. The three functions behave the same in both profiles.
 *
 * The library serves two pairs by default, 0x0403/0x8C70 and 0x25E9/0x03E8: every
 * FT_CreateDeviceInfoList() registers both while fewer than two pairs are registered (a pair
 * registered already stays as it is). A host whose devices carry another pair registers it with
 * MirelUsb_RegisterVIDPID(), before or after the first FT_CreateDeviceInfoList(); its devices then
 * go through the same lifecycle as the default ones. A host that registers two pairs of its own
 * before its first FT_CreateDeviceInfoList() is served those only.
 */
#ifndef MIREL_MIRELUSB_H
#define MIREL_MIRELUSB_H

#include "ftd2xx.h"

/** @name Package version
 * The version of the MirelUsb package that this header belongs to. It grows with each release,
 * and the shared libraries' SONAME carries its major number (libmirelusb.so.1). It is not the
 * D2XX version word that FT_GetLibraryVersion stores, which stays 0x00010603 (1.6.3) whatever
 * the release. MIRELUSB_VERSION orders releases: compare it with MIRELUSB_VERSION_ENCODE, as in
 * @code
 * #if MIRELUSB_VERSION >= MIRELUSB_VERSION_ENCODE(1, 1, 0)
 * @endcode */
/** @{ */
/** The major version: the SONAME's number; it changes when the interface changes incompatibly. */
#define MIRELUSB_VERSION_MAJOR 1
/** The minor version, 0 to 99: it grows with additions. */
#define MIRELUSB_VERSION_MINOR 0
/** The patch version, 0 to 99: it grows with mends. */
#define MIRELUSB_VERSION_PATCH 0
/** One number for a version that orders as the versions do: major * 10000 + minor * 100 + patch. */
#define MIRELUSB_VERSION_ENCODE(major, minor, patch) \
  (((major) * 10000L) + ((minor) * 100L) + (patch))
/** This header's version as one number (10000 for 1.0.0). */
#define MIRELUSB_VERSION \
  MIRELUSB_VERSION_ENCODE(MIRELUSB_VERSION_MAJOR, MIRELUSB_VERSION_MINOR, MIRELUSB_VERSION_PATCH)
/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Serves a vendor and product id pair: devices with it are matched, inspected and listed like the
 * default ones, with the library's device operations.
 *
 * Sets up device handling when it is not yet set up (as FT_CreateDeviceInfoList() does); devices
 * already present with the pair are matched at once.
 * @param vid the vendor id (low 16 bits).
 * @param pid the product id (low 16 bits).
 * @retval FT_OK registered, or registered already.
 * @retval FT_INVALID_PARAMETER, FT_OTHER_ERROR device handling could not be set up.
 */
FT_STATUS WINAPI MirelUsb_RegisterVIDPID(DWORD vid, DWORD pid);
/**
 * Stops serving a pair: its devices leave the device list.
 * @param vid the vendor id (low 16 bits).
 * @param pid the product id (low 16 bits).
 * @retval FT_OK withdrawn, or not registered.
 * @retval FT_OTHER_ERROR device handling was never set up.
 */
FT_STATUS WINAPI MirelUsb_UnRegisterVIDPID(DWORD vid, DWORD pid);
/**
 * Empties the list of ready devices and matches every present device against the registrations
 * again; an open device is closed first. Devices that a registration still serves come back to the
 * list after their inspection.
 * @retval FT_OK done.
 * @retval FT_OTHER_ERROR device handling was never set up.
 */
FT_STATUS WINAPI MirelUsb_ClearRegister(void);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_MIRELUSB_H */
