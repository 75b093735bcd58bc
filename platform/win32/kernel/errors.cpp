// SPDX-License-Identifier: MIT
// Kernel services for the error report: the thread's last error, the system's message text for
// a code, and the message box.
#include "seam/kernel.h"
#include "win32/win32_system.h"

// The seam numbers system errors and wait outcomes as Windows does, and this backend passes them
// through unchanged: each name must be the system's own value.
static_assert(SYS_ERROR_FILE_NOT_FOUND == ERROR_FILE_NOT_FOUND && SYS_ERROR_ACCESS_DENIED == ERROR_ACCESS_DENIED &&
                  SYS_ERROR_INVALID_HANDLE == ERROR_INVALID_HANDLE &&
                  SYS_ERROR_NOT_ENOUGH_MEMORY == ERROR_NOT_ENOUGH_MEMORY && SYS_ERROR_GEN_FAILURE == ERROR_GEN_FAILURE &&
                  SYS_ERROR_NOT_SUPPORTED == ERROR_NOT_SUPPORTED &&
                  SYS_ERROR_INVALID_PARAMETER == ERROR_INVALID_PARAMETER &&
                  SYS_ERROR_INSUFFICIENT_BUFFER == ERROR_INSUFFICIENT_BUFFER &&
                  SYS_ERROR_WAIT_TIMEOUT == WAIT_TIMEOUT && SYS_ERROR_NOT_OWNER == ERROR_NOT_OWNER &&
                  SYS_ERROR_OPERATION_ABORTED == ERROR_OPERATION_ABORTED &&
                  SYS_ERROR_DEVICE_NOT_CONNECTED == ERROR_DEVICE_NOT_CONNECTED,
              "system error codes");
static_assert(SYS_WAIT_SIGNALLED == WAIT_OBJECT_0 && SYS_WAIT_ABANDONED == WAIT_ABANDONED &&
                  SYS_WAIT_TIMEOUT == WAIT_TIMEOUT && SYS_WAIT_FAILED == WAIT_FAILED && SYS_INFINITE == INFINITE,
              "wait outcomes");

uint32_t Sys_LastErrorGet() {
  return GetLastError();
}

void Sys_LastErrorSet(uint32_t code) {
  SetLastError(code);
}

WideChar* Sys_MessageTextNew(uint32_t code) {
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD neutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its new block where the buffer would go.
  const DWORD length = FormatMessageW(flags, nullptr, code, neutralLanguage,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  return length == 0 ? nullptr : reinterpret_cast<WideChar*>(text);
}

void Sys_MessageTextFree(WideChar* text) {
  if (text != nullptr) LocalFree(text);
}

void Sys_MessageBox(const WideChar* text, const WideChar* caption) {
  MessageBoxW(nullptr, SystemText(text), SystemText(caption), MB_OK);
}
