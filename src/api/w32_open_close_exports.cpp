// SPDX-License-Identifier: MIT
// Opening and closing a device the Win32 way, and the last error of the Win32-style calls. In
// the classic profile each gives its fixed result.
#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/w32_call.h"
#include "api/w32_errors.h"
#include "api/w32_port.h"
#include "device/usb_device_information.h"
#include "management/lifecycle.h"

namespace {

// The open flags FT_W32_CreateFile finds among its attributes.
// The longest FT_W32_CreateFile waits for the device's first status bytes (a device sends them
// at least once per latency timer, 16 ms unless the host set another; a silent one never).
constexpr uint32_t kFirstStatusMs = 300;

bool IsOpenFlag(DWORD by) {
  return by == FT_OPEN_BY_SERIAL_NUMBER || by == FT_OPEN_BY_DESCRIPTION || by == FT_OPEN_BY_LOCATION;
}

FT_HANDLE Failed(DWORD error) {
  W32Call_ThreadErrorSet(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" {

// Opens as FT_OpenEx does, by the open flag among the attributes (lpszName the serial number,
// the description, or the location itself), raises DTR and RTS, as opening a serial port does,
// and returns once the device's first status bytes came. The access, sharing, security,
// creation and template arguments are not looked at.
MIREL_EXPORT FT_HANDLE WINAPI FT_W32_CreateFile(LPCTSTR lpszName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                                DWORD dwAttrsAndFlags, HANDLE) {
  if (!ProfileSet_Active().rules.win32Calls) return INVALID_HANDLE_VALUE;
  const DWORD by = dwAttrsAndFlags & FT_OPEN_MASK;
  if (!IsOpenFlag(by) || (lpszName == nullptr && by != FT_OPEN_BY_LOCATION)) return Failed(ERROR_INVALID_PARAMETER);
  FT_HANDLE handle = nullptr;
  const FT_STATUS opened = FT_OpenEx(const_cast<char*>(lpszName), by, &handle);
  if (opened != FT_OK) return Failed(W32Errors_FromStatus(opened));
  W32Port* port = W32Call_Find(handle).port;
  if (port == nullptr) {
    FT_Close(handle);
    return Failed(ERROR_NOT_ENOUGH_MEMORY);
  }
  W32Port_Open(port, (dwAttrsAndFlags & FILE_FLAG_OVERLAPPED) != 0);
  FT_STATUS lines = FT_SetDtr(handle);
  if (lines == FT_OK) lines = FT_SetRts(handle);
  if (lines != FT_OK) {
    W32Port_Close(port, W32Call_Find(handle).record);
    FT_Close(handle);
    return Failed(W32Errors_FromStatus(lines));
  }
  // The device's lines are known once its first status bytes came, within its latency timer:
  // the modem status and the events of the lines then count from what they are at open.
  CommEvents_AwaitStatus(BackgroundReader_CommEvents(W32Call_Find(handle).record), kFirstStatusMs);
  return handle;
}

// Ends every operation under way (ERROR_OPERATION_ABORTED) and waits for them, then closes the
// device. A handle whose device left while FT_W32_CreateFile's open stood is released with TRUE.
MIREL_EXPORT BOOL WINAPI FT_W32_CloseHandle(FT_HANDLE ftHandle) {
  if (!ProfileSet_Active().rules.win32Calls) return FALSE;
  const W32Call call = W32Call_Find(ftHandle);
  if (call.error != ERROR_SUCCESS) return W32Call_End(call, call.error);
  if (call.port == nullptr) return W32Call_End(call, ERROR_NOT_ENOUGH_MEMORY);
  const bool opened = W32Port_IsOpened(call.port);
  const bool open = USBDeviceInformation_DeviceStateGet(call.record) == DeviceState::Open;
  if (!open && !opened) return W32Call_End(call, ERROR_INVALID_HANDLE);
  W32Port_Close(call.port, call.record);
  const FT_STATUS closed = FT_Close(ftHandle);
  const bool left = opened && closed == FT_INVALID_HANDLE;  // the device is no longer open
  return W32Call_End(call, closed == FT_OK || left ? ERROR_SUCCESS : W32Errors_FromStatus(closed));
}

// The last error of the handle's Win32-style calls; for a handle that names no device (the
// INVALID_HANDLE_VALUE of a failed FT_W32_CreateFile among them), the calling thread's.
MIREL_EXPORT DWORD WINAPI FT_W32_GetLastError(FT_HANDLE ftHandle) {
  if (!ProfileSet_Active().rules.win32Calls) return FT_NOT_SUPPORTED;
  return W32Call_LastError(ftHandle);
}

}  // extern "C"
