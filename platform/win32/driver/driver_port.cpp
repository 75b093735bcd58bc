// SPDX-License-Identifier: MIT
// The driver port on Windows: the system's file calls on the driver's device interface paths,
// overlapped. Control codes and records go to DeviceIoControl unchanged; the driver interprets
// them.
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

// Runs one request on the handle, overlapped (the handles are opened for it), and waits for its
// end, at most waitMs when that is not 0: a request still under way then is cancelled, and
// fails with WAIT_TIMEOUT unless it ended meanwhile; so does one that the driver's request
// timeout ended. The byte count goes to *count (0 when the
// handle is refused). Overlapped, a bounded wait cancels this request alone, and the requests of
// the handle's other threads are not held behind it. A transfer (`moves` set) that moved bytes
// before a cancel or a failure ended it succeeds with them, so that no byte is dropped.
template <typename Start>
bool Request(SysHandle handle, uint32_t waitMs, bool moves, uint32_t* count, Start start) {
  if (count != nullptr) *count = 0;
  if (!Usable(handle)) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  BOOL succeeded = start(&overlapped);
  bool timedOut = false;
  DWORD done = 0;
  if (succeeded != FALSE || GetLastError() == ERROR_IO_PENDING) {
    if (waitMs != 0 && WaitForSingleObject(overlapped.hEvent, waitMs) == WAIT_TIMEOUT) {
      timedOut = CancelIoEx(handle, &overlapped) != FALSE;
    }
    succeeded = GetOverlappedResult(handle, &overlapped, &done, TRUE);
  }
  const DWORD error = GetLastError();
  CloseHandle(overlapped.hEvent);
  if (count != nullptr) *count = done;
  if (succeeded != FALSE || (moves && done != 0)) return true;
  // The seam's timeout: this call's own bound, or the driver's request timeout, on which a USB
  // driver completes the request with STATUS_IO_TIMEOUT (ERROR_SEM_TIMEOUT).
  const bool ownBound = timedOut && error == ERROR_OPERATION_ABORTED;
  SetLastError(ownBound || error == ERROR_SEM_TIMEOUT ? DWORD{WAIT_TIMEOUT} : error);
  return false;
}

}  // namespace

SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SYS_INVALID_HANDLE;
  }
  return CreateFileW(SystemText(path), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

bool Sys_DriverControl(SysHandle handle, uint32_t code, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t* returned) {
  return Request(handle, 0, false, returned, [&](OVERLAPPED* overlapped) {
    return DeviceIoControl(handle, code, const_cast<void*>(input), inputSize, output, outputSize,
                           nullptr, overlapped);
  });
}

bool Sys_DriverRead(SysHandle handle, void* buffer, uint32_t size, uint32_t waitMs, uint32_t* got) {
  return Request(handle, waitMs, true, got,
                 [&](OVERLAPPED* overlapped) { return ReadFile(handle, buffer, size, nullptr, overlapped); });
}

bool Sys_DriverWrite(SysHandle handle, const void* bytes, uint32_t size, uint32_t* sent) {
  return Request(handle, 0, true, sent,
                 [&](OVERLAPPED* overlapped) { return WriteFile(handle, bytes, size, nullptr, overlapped); });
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
