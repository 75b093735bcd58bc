// SPDX-License-Identifier: MIT
/* A host program in C sees the public headers on Windows as it includes them: the system header
 * first, then ours, which take the system's types as they are. */
#include <windows.h>

#include "ftd2xx.h"
#include "mirelsim.h"
#include "mirelusb.h"

/* The version word through the import library, 0 when the call fails. */
DWORD HostHeaders_LibraryVersion(void) {
  DWORD version = 0;
  return FT_GetLibraryVersion(&version) == FT_OK ? version : 0;
}
