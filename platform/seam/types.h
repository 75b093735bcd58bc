// SPDX-License-Identifier: MIT
// Types shared by the core and every backend. No system header is included here:
// the core sees the platform only through the headers of this folder.
#pragma once
#include <cstddef>
#include <cstdint>

// Wide text is the system's 16-bit units (UTF-16), as interface paths arrive from Windows.
typedef char16_t WideChar;

// An operating-system handle: a file handle on a device interface path, or a pipe handle.
typedef void* SysHandle;
// The value a failed open gives ("invalid handle": all bits set).
#define SYS_INVALID_HANDLE ((SysHandle)(intptr_t)-1)

// A GUID in its standard 16-byte layout.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes");

// Wait outcomes, with the values the system gives them.
enum : uint32_t {
  SYS_WAIT_SIGNALLED = 0x00000000u,
  SYS_WAIT_ABANDONED = 0x00000080u,  // the holder ended without releasing; counts as acquired
  SYS_WAIT_TIMEOUT = 0x00000102u,
  SYS_WAIT_FAILED = 0xFFFFFFFFu,
  SYS_INFINITE = 0xFFFFFFFFu,
};

// System error codes that the core and the backends set or test (Windows numbering on every platform).
enum : uint32_t {
  SYS_ERROR_FILE_NOT_FOUND = 2,
  SYS_ERROR_ACCESS_DENIED = 5,
  SYS_ERROR_INVALID_HANDLE = 6,
  SYS_ERROR_NOT_ENOUGH_MEMORY = 8,
  SYS_ERROR_GEN_FAILURE = 31,
  SYS_ERROR_NOT_SUPPORTED = 50,
  SYS_ERROR_INVALID_PARAMETER = 87,
  SYS_ERROR_INSUFFICIENT_BUFFER = 122,
  SYS_ERROR_WAIT_TIMEOUT = 258,
  SYS_ERROR_NOT_OWNER = 288,  // a mutex released by a thread that does not hold it
  SYS_ERROR_OPERATION_ABORTED = 995,
  SYS_ERROR_DEVICE_NOT_CONNECTED = 1167,
};
