/*
 * MirelUsb's own exports next to the D2XX set: the host chooses which vendor and product id
 * pairs the library serves. Each id is passed as a 32-bit argument of which the low 16 bits
 * count.
 */
#ifndef MIREL_MIRELUSB_H
#define MIREL_MIRELUSB_H

#include "ftd2xx.h"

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
