// SPDX-License-Identifier: MIT
// The control device of mireldrv.sys as user-mode programs reach it.
#pragma once
#include <windows.h>

#include "protocol.h"

// A new handle on the control device, or INVALID_HANDLE_VALUE when the driver is not running.
inline HANDLE OpenControlDevice() {
  return CreateFileW(MIRELDRV_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// One synchronous control request; *returned (when given) receives the output's size.
inline bool AskDriver(HANDLE control, DWORD code, const void* input, DWORD inputSize, void* output = nullptr,
                      DWORD outputSize = 0, DWORD* returned = nullptr) {
  DWORD count = 0;
  const BOOL done = DeviceIoControl(control, code, const_cast<void*>(input), inputSize, output, outputSize,
                                    &count, nullptr);
  if (returned != nullptr) *returned = count;
  return done != FALSE;
}
