// SPDX-License-Identifier: MIT
// The end-to-end suites of the Win32-style calls (FT_W32_*): a device opened with
// FT_W32_CreateFile.
#pragma once
#include <cstdint>

#include "support/exports_fixture.h"
#include "support/host_event.h"

// The family is the full profile's; its classic fixed results are the fixed-result table's.
class W32Test : public FullProfileTest {
 protected:
  static constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  // FT_W32_CreateFile as a ported host calls it, with the open flag and FILE_FLAG_OVERLAPPED
  // (or not) among the attributes.
  static FT_HANDLE CreateFile(const void* name, DWORD openFlag, bool overlapped);
  // A new device, made ready and listed, opened by serial number; *id receives its bus id.
  static FT_HANDLE CreateNewDevice(const char* serial, bool overlapped, int* id);
  // FT_W32_SetCommTimeouts, expected to succeed.
  static void SetTimeouts(FT_HANDLE handle, DWORD interval, DWORD readMultiplier, DWORD readConstant,
                          DWORD writeMultiplier = 0, DWORD writeConstant = 0);
};
