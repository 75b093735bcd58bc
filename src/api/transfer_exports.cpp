// SPDX-License-Identifier: MIT
// Moving bytes to and from an open device, through the device's Read and Write methods (the
// profile's: adapter/mirel_device.h, adapter/full_profile_methods.h). Neither export holds the
// device record's lock: each blocks on its pipe or its receive buffer, and the pipe handlers it
// uses are kept alive by their reference counts (an unplug on the detection thread cancels the
// transfer and the call returns).
#include "api/device_call_frame.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "containers/buffer.h"

extern "C" {

// The bytes are gathered straight into the host's memory through a buffer that views it: no
// header, so no lock and nothing to free, and a capacity of the wanted count, so never more than
// that many are written. A read that gathered bytes before a pipe read failed delivers them with
// FT_OK; only a read that gathered none reports the failure.
MIREL_EXPORT FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                                      LPDWORD lpBytesReturned) {
  const ProfileSet& profile = ProfileSet_Active();
  const bool argumentsValid = lpBuffer != nullptr && dwBytesToRead != 0 && lpBytesReturned != nullptr;
  const DeviceCall call = DeviceCall_Enter(ftHandle, profile.rules.transfer, argumentsValid);
  if (call.status != FT_OK) return call.status;
  if (call.methods.Read == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  Buffer view{nullptr, static_cast<uint8_t*>(lpBuffer), dwBytesToRead, dwBytesToRead, 0, 0};
  uint32_t gathered = 0;
  const Result result = call.methods.Read(call.record, &view, &gathered);
  *lpBytesReturned = result == ResultOk ? Buffer_CountGet(&view) : 0;
  return DeviceCall_End(call, profile.rules.transfer, MirelUsb_StatusFromResult(result));
}

// The Write method checks the arguments; the count written is what this call sent.
MIREL_EXPORT FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                                       LPDWORD lpBytesWritten) {
  const ProfileSet& profile = ProfileSet_Active();
  const DeviceCall call = DeviceCall_Enter(ftHandle, profile.rules.transfer);
  if (call.status != FT_OK) return call.status;
  if (call.methods.Write == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  uint32_t written = 0;
  const Result result =
      call.methods.Write(call.record, lpBuffer, dwBytesToWrite, lpBytesWritten != nullptr ? &written : nullptr);
  if (lpBytesWritten != nullptr) *lpBytesWritten = written;
  return DeviceCall_End(call, profile.rules.transfer, MirelUsb_StatusFromResult(result));
}

}  // extern "C"
