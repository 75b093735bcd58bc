// SPDX-License-Identifier: MIT
#include "support/w32_fixture.h"

// Opens devices through FT_W32_CreateFile and sets their timeouts. This call checks nothing
// itself, so a test can also expect a refusal, while CreateNewDevice plugs in, lists and opens a
// device and records a failure.
FT_HANDLE W32Test::CreateFile(const void* name, DWORD openFlag, bool overlapped) {
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL | openFlag | (overlapped ? FILE_FLAG_OVERLAPPED : 0);
  return FT_W32_CreateFile(static_cast<LPCTSTR>(name), kAccess, 0, nullptr, OPEN_EXISTING, attributes, nullptr);
}

FT_HANDLE W32Test::CreateNewDevice(const char* serial, bool overlapped, int* id) {
  *id = AddDevice(serial);
  CreateList();
  ListAll();
  const FT_HANDLE handle = CreateFile(serial, FT_OPEN_BY_SERIAL_NUMBER, overlapped);
  // A failed open leaves no handle to ask, so the error is read through INVALID_HANDLE_VALUE.
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << serial << ": error " << FT_W32_GetLastError(INVALID_HANDLE_VALUE);
  return handle;
}

void W32Test::SetTimeouts(FT_HANDLE handle, DWORD interval, DWORD readMultiplier, DWORD readConstant,
                          DWORD writeMultiplier, DWORD writeConstant) {
  // Filled by position: the order must match the fields of FTTIMEOUTS.
  FTTIMEOUTS timeouts{interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
  EXPECT_TRUE(FT_W32_SetCommTimeouts(handle, &timeouts)) << FT_W32_GetLastError(handle);
}
