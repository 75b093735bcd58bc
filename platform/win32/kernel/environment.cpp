// SPDX-License-Identifier: MIT
// The host's environment and the host's events on Windows. The library's C runtime may be another
// than the host's, so a variable is read from the system's copy of the environment, which
// SetEnvironmentVariableW changes for every module of the process.
#include "seam/kernel.h"
#include "win32/win32_system.h"

bool Sys_EnvironmentRead(const char* name, char* value, size_t capacity) {
  if (value != nullptr && capacity > 0) value[0] = '\0';
  if (name == nullptr) return false;
  wchar_t wideName[128];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 128) == 0) return false;
  wchar_t wideValue[256];
  const DWORD length = GetEnvironmentVariableW(wideName, wideValue, 256);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  // A value longer than the buffer is not one the library knows: it is read as empty.
  if (length >= 256) wideValue[0] = L'\0';
  if (length == 0) wideValue[0] = L'\0';
  if (value != nullptr && capacity > 0) {
    if (WideCharToMultiByte(CP_ACP, 0, wideValue, -1, value, static_cast<int>(capacity), nullptr, nullptr) == 0) {
      value[0] = '\0';  // too long to be a value the library knows
    }
  }
  return true;
}

const char* Sys_DefaultD2xxProfile() { return "classic"; }

// The host passes the HANDLE of an event of its own.
void Sys_HostEventSignal(void* hostEvent) {
  if (hostEvent != nullptr) SetEvent(static_cast<HANDLE>(hostEvent));
}

void Sys_HostEventReset(void* hostEvent) {
  if (hostEvent != nullptr) ResetEvent(static_cast<HANDLE>(hostEvent));
}
