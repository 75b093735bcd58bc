// SPDX-License-Identifier: MIT
// The frame of the Win32-style calls. See w32_call.h.
#include "api/w32_call.h"

#include "api/device_call_frame.h"
#include "api/profile.h"
#include "api/w32_port.h"
#include "device/usb_device_information.h"
#include "management/lifecycle.h"
#include "seam/kernel.h"

namespace {

// The errors of calls that have no port to keep them.
thread_local DWORD threadLastError = ERROR_SUCCESS;

// Any device handle, whatever the state of its device.
constexpr DeviceCallRule kAnyDevice{FT_OK, FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_OK, FT_OK};

void Keep(W32Port* port, DWORD error) {
  if (port != nullptr) {
    W32Port_ErrorSet(port, error);
  } else {
    threadLastError = error;
  }
  Sys_LastErrorSet(error);
}

}  // namespace

W32Call W32Call_Find(FT_HANDLE handle) {
  const DeviceCall call = DeviceCall_Enter(handle, kAnyDevice);
  if (call.status != FT_OK) return {ERROR_INVALID_HANDLE, nullptr, nullptr};
  return {ERROR_SUCCESS, call.record, W32Port_Obtain(call.record)};
}

W32Call W32Call_Enter(FT_HANDLE handle) {
  W32Call call = W32Call_Find(handle);
  if (call.error == ERROR_SUCCESS && call.port == nullptr) call.error = ERROR_NOT_ENOUGH_MEMORY;
  if (call.error == ERROR_SUCCESS && USBDeviceInformation_DeviceStateGet(call.record) != DeviceState::Open) {
    call.error = W32Port_IsOpened(call.port) ? ERROR_DEVICE_NOT_CONNECTED : ERROR_INVALID_HANDLE;
  }
  if (call.error != ERROR_SUCCESS) Keep(call.port, call.error);
  return call;
}

BOOL W32Call_End(const W32Call& call, DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  Keep(call.port, error);
  return FALSE;
}

void W32Call_ThreadErrorSet(DWORD error) { Keep(nullptr, error); }

DWORD W32Call_LastError(FT_HANDLE handle) {
  const W32Call call = W32Call_Find(handle);
  return call.port != nullptr ? W32Port_ErrorGet(call.port) : threadLastError;
}
