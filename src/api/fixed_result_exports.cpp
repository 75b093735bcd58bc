// SPDX-License-Identifier: MIT
// The D2XX functions that the library does not serve in either profile: the structured EEPROM
// calls, port reset, the raw I/O control and reload. They are
// exported so that a host built against the whole interface loads; each reads none of its
// arguments, writes nothing and returns its fixed value. (The other functions that the classic
// set answers with a fixed result are defined beside their full-profile work.)
#include "api/export.h"
#include "api/profile.h"

namespace {

// The fixed result, after the profile: an export's first call fixes it (profile.h).
template <typename Value>
Value Fixed(Value value) {
  ProfileSet_Active();
  return value;
}

}  // namespace

extern "C" {

// Unsupported in both profiles.
MIREL_EXPORT FT_STATUS WINAPI FT_ResetPort(FT_HANDLE) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_Program(FT_HANDLE, PFT_PROGRAM_DATA) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_Read(FT_HANDLE, PFT_PROGRAM_DATA) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE, LPDWORD) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_Reload(WORD, WORD) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_ReadConfig(FT_HANDLE, UCHAR, PUCHAR) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_ReadECC(FT_HANDLE, UCHAR, LPWORD) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_UAWrite(FT_HANDLE, PUCHAR, DWORD) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_WriteConfig(FT_HANDLE, UCHAR, UCHAR) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_UARead(FT_HANDLE, PUCHAR, DWORD, LPDWORD) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_ProgramEx(FT_HANDLE, PFT_PROGRAM_DATA, char*, char*, char*, char*) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_EE_ReadEx(FT_HANDLE, PFT_PROGRAM_DATA, char*, char*, char*, char*) { return Fixed(FT_NOT_SUPPORTED); }
MIREL_EXPORT FT_STATUS WINAPI FT_IoCtl(FT_HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { return Fixed(FT_NOT_SUPPORTED); }

}  // extern "C"
