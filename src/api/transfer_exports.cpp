// Moving bytes to and from an open device. Neither export holds the device record's lock: each
// blocks on its pipe, and the pipe handlers it uses are kept alive by their reference counts
// (an unplug on the detection thread cancels the transfer and the call returns).
#include "api/device_call_frame.h"
#include "api/export.h"
#include "api/status_mapping.h"
#include "containers/buffer.h"
#include "usbio/device_dispatch.h"

extern "C" {

// The bytes gathered go straight into the host's memory; the buffer's capacity is the wanted
// count, so never more than that many are written. A read that gathered bytes before a pipe
// read failed delivers them with FT_OK; only a read that gathered none reports the failure.
MIREL_EXPORT FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                                      LPDWORD lpBytesReturned) {
  D2xxProfile_Get();
  const bool argumentsValid = lpBuffer != nullptr && dwBytesToRead != 0 && lpBytesReturned != nullptr;
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Transfer, argumentsValid);
  if (call.status != FT_OK) return call.status;
  Buffer* buffer = Access_RecordOf<Buffer>(Buffer_Create(), BufferClass);
  Result result = Buffer_Init(buffer, dwBytesToRead);
  uint32_t gathered = 0;
  if (result == ResultOk) result = USBDeviceIO_Read(call.record, buffer, &gathered);
  uint32_t delivered = 0;
  if (result == ResultOk) {
    // The block is the host's and at least as large as the buffer's count: Buffer_Get copies
    // into it and never releases or replaces it.
    auto* destination = static_cast<uint8_t*>(lpBuffer);
    delivered = dwBytesToRead;
    result = Buffer_Get(buffer, &destination, &delivered);
  }
  *lpBytesReturned = result == ResultOk ? delivered : 0;
  Buffer_Destroy(&buffer);
  return MirelUsb_StatusFromResult(result);
}

// The Write method checks the arguments; the count written is what this call sent.
MIREL_EXPORT FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                                       LPDWORD lpBytesWritten) {
  D2xxProfile_Get();
  const DeviceCall call = DeviceCall_Enter(ftHandle, DeviceCallRules::Transfer);
  if (call.status != FT_OK) return call.status;
  if (call.methods.Write == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  uint32_t written = 0;
  const Result result =
      call.methods.Write(call.record, lpBuffer, dwBytesToWrite, lpBytesWritten != nullptr ? &written : nullptr);
  if (lpBytesWritten != nullptr) *lpBytesWritten = written;
  return MirelUsb_StatusFromResult(result);
}

}  // extern "C"
