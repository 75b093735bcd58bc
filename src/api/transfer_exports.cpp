// SPDX-License-Identifier: MIT
// Moving bytes to and from an open device. Neither export holds the device record's lock: each
// blocks on its pipe, and the pipe handlers it uses are kept alive by their reference counts
// (an unplug on the detection thread cancels the transfer and the call returns).
#include "adapter/background_reader.h"
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "api/device_call_frame.h"
#include "api/export.h"
#include "api/status_mapping.h"
#include "containers/buffer.h"
#include "seam/kernel.h"

namespace {

// The full profile's read: from the background reader's buffer, with the read timeout as the
// inter-byte timeout; the write gap counts from its end, as after a classic read.
FT_STATUS ReadReceived(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpBytesReturned) {
  const bool argumentsValid = lpBuffer != nullptr && dwBytesToRead != 0 && lpBytesReturned != nullptr;
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Full, argumentsValid);
  if (call.status != FT_OK) return call.status;
  MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  uint32_t got = 0;
  const Result result = BackgroundReader_Read(call.record, static_cast<uint8_t*>(lpBuffer), dwBytesToRead,
                                              MirelConfigData_ReadTimeoutGet(config), &got);
  MirelConfigData_ReadEndTimeSet(config, Sys_TickMs());
  *lpBytesReturned = got;
  return MirelUsb_StatusFromResult(result);
}

}  // namespace

extern "C" {

// The bytes are gathered straight into the host's memory through a buffer that views it: no
// header, so no lock and nothing to free, and a capacity of the wanted count, so never more than
// that many are written. A read that gathered bytes before a pipe read failed delivers them with
// FT_OK; only a read that gathered none reports the failure.
MIREL_EXPORT FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                                      LPDWORD lpBytesReturned) {
  if (D2xxProfile_IsFull()) return ReadReceived(ftHandle, lpBuffer, dwBytesToRead, lpBytesReturned);
  const bool argumentsValid = lpBuffer != nullptr && dwBytesToRead != 0 && lpBytesReturned != nullptr;
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Transfer, argumentsValid);
  if (call.status != FT_OK) return call.status;
  if (call.methods.Read == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  Buffer view{nullptr, static_cast<uint8_t*>(lpBuffer), dwBytesToRead, dwBytesToRead, 0, 0};
  uint32_t gathered = 0;
  const Result result = call.methods.Read(call.record, &view, &gathered);
  *lpBytesReturned = result == ResultOk ? Buffer_CountGet(&view) : 0;
  return MirelUsb_StatusFromResult(result);
}

// The Write method checks the arguments; the count written is what this call sent.
MIREL_EXPORT FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                                       LPDWORD lpBytesWritten) {
  D2xxProfile_Get();
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCall_RuleOf(DeviceCallRules::Transfer));
  if (call.status != FT_OK) return call.status;
  if (call.methods.Write == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  uint32_t written = 0;
  const Result result =
      call.methods.Write(call.record, lpBuffer, dwBytesToWrite, lpBytesWritten != nullptr ? &written : nullptr);
  if (lpBytesWritten != nullptr) *lpBytesWritten = written;
  return MirelUsb_StatusFromResult(result);
}

}  // extern "C"
