/*
 * MirelUsb's own exports next to the D2XX set: the host chooses which vendor and product id
 * pairs the library serves. Each id is passed as a 32-bit argument of which the low 16 bits
 * count.
 */
#ifndef MIREL_MIRELUSB_H
#define MIREL_MIRELUSB_H

#include "ftd2xx.h"

/* The version of the MirelUsb package that this header belongs to. It grows with each release,
 * and the shared libraries' SONAME carries its major number (libmirelusb.so.1). It is not the
 * D2XX version word that FT_GetLibraryVersion stores, which stays 0x00010603 (1.6.3) whatever
 * the release. MIRELUSB_VERSION orders releases: compare it with MIRELUSB_VERSION_ENCODE, as in
 *   #if MIRELUSB_VERSION >= MIRELUSB_VERSION_ENCODE(1, 1, 0) */
#define MIRELUSB_VERSION_MAJOR 1
#define MIRELUSB_VERSION_MINOR 0
#define MIRELUSB_VERSION_PATCH 0
#define MIRELUSB_VERSION_ENCODE(major, minor, patch) (((major) * 10000L) + ((minor) * 100L) + (patch))
#define MIRELUSB_VERSION \
  MIRELUSB_VERSION_ENCODE(MIRELUSB_VERSION_MAJOR, MIRELUSB_VERSION_MINOR, MIRELUSB_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* Adds a pair, with the library's default device operations; a pair already registered gives
 * FT_OK. Sets up device handling when it is not yet set up. */
FT_STATUS WINAPI MirelUsb_RegisterVIDPID(DWORD vid, DWORD pid);
/* Removes a pair. */
FT_STATUS WINAPI MirelUsb_UnRegisterVIDPID(DWORD vid, DWORD pid);
/* Empties the list of ready devices and matches every present device against the
 * registrations again; FT_OTHER_ERROR when device handling was never set up. */
FT_STATUS WINAPI MirelUsb_ClearRegister(void);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_MIRELUSB_H */
