// SPDX-License-Identifier: MIT
// The driver port on Windows: the system's file calls on the driver's device interface paths.
// Control codes and records go to DeviceIoControl unchanged; the driver interprets them.
#include "seam/driver_port.h"
#include "win32/win32_system.h"

namespace {

// Null and the invalid-handle value are refused here: the system would take the latter for the
// pseudo handle of the current process.
bool Usable(SysHandle handle) {
  if (handle != nullptr && handle != SYS_INVALID_HANDLE) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// Runs one synchronous system call that reports a byte count, and hands the count on (0 when
// the handle is refused).
template <typename Call>
bool CountingCall(SysHandle handle, uint32_t* count, Call call) {
  DWORD done = 0;
  const bool succeeded = Usable(handle) && call(&done) != FALSE;
  if (count != nullptr) *count = done;
  return succeeded;
}

}  // namespace

SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SYS_INVALID_HANDLE;
  }
  return CreateFileW(SystemText(path), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool Sys_DriverControl(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t* returned) {
  return CountingCall(handle, returned, [&](DWORD* count) {
    return DeviceIoControl(handle, code, const_cast<void*>(input), inputSize, output, outputSize,
                           count, nullptr);
  });
}

bool Sys_DriverRead(SysHandle handle, void* buffer, uint32_t size, uint32_t* got) {
  return CountingCall(handle, got,
                      [&](DWORD* count) { return ReadFile(handle, buffer, size, count, nullptr); });
}

bool Sys_DriverWrite(SysHandle handle, const void* bytes, uint32_t size, uint32_t* sent) {
  return CountingCall(handle, sent,
                      [&](DWORD* count) { return WriteFile(handle, bytes, size, count, nullptr); });
}

// CancelIoEx rather than CancelIo: CancelIo reaches only the calling thread's own requests, while
// the reads to end here are blocked on other threads.
bool Sys_DriverCancel(SysHandle handle) {
  if (!Usable(handle)) return false;
  if (CancelIoEx(handle, nullptr) != FALSE) return true;
  // Nothing pending is nothing to cancel.
  return GetLastError() == ERROR_NOT_FOUND;
}

bool Sys_DriverClose(SysHandle handle) {
  return Usable(handle) && CloseHandle(handle) != FALSE;
}

// The generic driver tells nothing of where the device is plugged in.
uint32_t Sys_DriverLocationId(const WideChar*) { return 0; }
