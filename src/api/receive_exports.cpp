// SPDX-License-Identifier: MIT
// The receive side of the full D2XX profile: the queue and status calls, purge, pausing the
// background reader, the size of its buffer and the event notification (background_reader.h).
// In the classic profile each gives its fixed result.
#include "adapter/background_reader.h"
#include "api/device_call_frame.h"
#include "api/device_requests.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"

namespace {

enum : uint16_t { kPurgeReceive = 1, kPurgeTransmit = 2 };
constexpr ULONG kPurgeMask = FT_PURGE_RX | FT_PURGE_TX;
constexpr DWORD kEventMask = FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS | FT_EVENT_LINE_STATUS;
constexpr ULONG kBufferGrain = 64;
static_assert(ReaderEventRxChar == FT_EVENT_RXCHAR && ReaderEventModemStatus == FT_EVENT_MODEM_STATUS &&
                  ReaderEventLineStatus == FT_EVENT_LINE_STATUS,
              "the reader raises the D2XX event bits");

// The bytes waiting for the host; FT_INVALID_PARAMETER for a null pointer.
FT_STATUS QueueStatus(FT_HANDLE handle, DWORD* queued) {
  const DeviceCall call = DeviceCall_Enter(handle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (queued == nullptr) return FT_INVALID_PARAMETER;
  ReaderStatus status{};
  BackgroundReader_StatusGet(call.record, &status);
  *queued = status.queued;
  return FT_OK;
}

FT_STATUS Pause(FT_HANDLE handle, bool paused) {
  const DeviceCall call = DeviceCall_Enter(handle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  BackgroundReader_Pause(call.record, paused);
  return FT_OK;
}

}  // namespace

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes) {
  return QueueStatus(ftHandle, dwRxBytes);
}
MIREL_EXPORT FT_STATUS WINAPI FT_GetQueueStatusEx(FT_HANDLE ftHandle, DWORD* dwRxBytes) {
  return QueueStatus(ftHandle, dwRxBytes);
}

// The bytes waiting, nothing pending to send (a write returns once its bytes went out), and the
// events raised since the last look, which are cleared.
MIREL_EXPORT FT_STATUS WINAPI FT_GetStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes, DWORD* dwTxBytes,
                                           DWORD* dwEventDWord) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (dwRxBytes == nullptr || dwTxBytes == nullptr || dwEventDWord == nullptr) return FT_INVALID_PARAMETER;
  ReaderStatus status{};
  BackgroundReader_StatusGet(call.record, &status);
  *dwRxBytes = status.queued;
  *dwTxBytes = 0;
  *dwEventDWord = BackgroundReader_TakeEvents(call.record);
  return FT_OK;
}

// The modem status in the low byte, the line status in the next, from the newest status bytes.
MIREL_EXPORT FT_STATUS WINAPI FT_GetModemStatus(FT_HANDLE ftHandle, ULONG* pModemStatus) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (pModemStatus == nullptr) return FT_INVALID_PARAMETER;
  ReaderStatus status{};
  BackgroundReader_StatusGet(call.record, &status);
  *pModemStatus = static_cast<ULONG>(status.modemStatus | status.lineStatus << 8);
  return FT_OK;
}

// The receive side: the device drops its bytes (request 0, value 1), then the buffer is emptied;
// the transmit side: request 0 with value 2.
MIREL_EXPORT FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if ((Mask & ~kPurgeMask) != 0) return FT_INVALID_PARAMETER;
  ACCESS_GUARD(call.record);
  if ((Mask & FT_PURGE_RX) != 0) {
    const FT_STATUS status = MirelUsb_SendRequest(call.record, kRequestReset, kPurgeReceive);
    if (status != FT_OK) return DeviceCall_End(call, rule, status);
    BackgroundReader_Drop(call.record);
    // A read under way returns with what it took before the purge.
    BackgroundReader_EndReads(call.record);
  }
  if ((Mask & FT_PURGE_TX) == 0) return FT_OK;
  return DeviceCall_End(call, rule, MirelUsb_SendRequest(call.record, kRequestReset, kPurgeTransmit));
}

// The background reader pauses once its transfer under way is in, and resumes.
MIREL_EXPORT FT_STATUS WINAPI FT_StopInTask(FT_HANDLE ftHandle) { return Pause(ftHandle, true); }
MIREL_EXPORT FT_STATUS WINAPI FT_RestartInTask(FT_HANDLE ftHandle) { return Pause(ftHandle, false); }

// The IN size sets the receive buffer's size, rounded up to a multiple of 64 bytes, 64 to 65536;
// the OUT size is accepted and not used (a write goes out in the writer's transfers). The size
// counts from the reader's next transfer.
MIREL_EXPORT FT_STATUS WINAPI FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG ulInTransferSize, ULONG) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (ulInTransferSize < kReceiveBufferMin || ulInTransferSize > kReceiveBufferMax) return FT_INVALID_PARAMETER;
  const ULONG size = (ulInTransferSize + kBufferGrain - 1) / kBufferGrain * kBufferGrain;
  return MirelUsb_StatusFromResult(BackgroundReader_CapacitySet(call.record, size));
}

// FT_EVENT_RXCHAR, FT_EVENT_MODEM_STATUS and FT_EVENT_LINE_STATUS; Param is the host's event (a
// HANDLE on Windows, the address of an EVENT_HANDLE elsewhere). Mask 0 disarms.
MIREL_EXPORT FT_STATUS WINAPI FT_SetEventNotification(FT_HANDLE ftHandle, DWORD Mask, PVOID Param) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if ((Mask & ~kEventMask) != 0 || (Mask != 0 && Param == nullptr)) return FT_INVALID_PARAMETER;
  return MirelUsb_StatusFromResult(BackgroundReader_EventsArm(call.record, Mask, Param));
}

// The events raised since the last look, cleared.
MIREL_EXPORT FT_STATUS WINAPI FT_GetEventStatus(FT_HANDLE ftHandle, DWORD* dwEventDWord) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (dwEventDWord == nullptr) return FT_INVALID_PARAMETER;
  *dwEventDWord = BackgroundReader_TakeEvents(call.record);
  return FT_OK;
}

}  // extern "C"
