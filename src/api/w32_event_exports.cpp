// SPDX-License-Identifier: MIT
// The comm events (adapter/comm_events.h) of an open device: the mask and its wait the Win32
// way (FT_W32_SetCommMask, FT_W32_GetCommMask; FT_W32_WaitCommEvent is with the transfers, since
// it may be overlapped), and D2XX's FT_SetWaitMask and FT_WaitOnMask on the same mask. In the
// classic profile each gives its fixed result.
#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "api/device_call_frame.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/w32_call.h"

namespace {

static_assert(CommEventRxChar == EV_RXCHAR && CommEventRxFlag == EV_RXFLAG && CommEventTxEmpty == EV_TXEMPTY &&
                  CommEventCts == EV_CTS && CommEventDsr == EV_DSR && CommEventRlsd == EV_RLSD &&
                  CommEventBreak == EV_BREAK && CommEventErr == EV_ERR && CommEventRing == EV_RING &&
                  CommEventRx80Full == EV_RX80FULL,
              "the comm events are the EV_ events");

bool MaskTaken(DWORD mask) { return (mask & ~kCommEventMaskBits) == 0; }

}  // namespace

extern "C" {

// Setting the mask ends a wait under way (its events 0) and drops the events kept.
MIREL_EXPORT BOOL WINAPI FT_W32_SetCommMask(FT_HANDLE ftHandle, ULONG ulEventMask) {
  if (!ProfileSet_Active().rules.win32Calls) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (!MaskTaken(ulEventMask)) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  CommEvents_MaskSet(BackgroundReader_CommEvents(call.record), ulEventMask);
  return TRUE;
}

MIREL_EXPORT BOOL WINAPI FT_W32_GetCommMask(FT_HANDLE ftHandle, LPDWORD lpdwEventMask) {
  if (!ProfileSet_Active().rules.win32Calls) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (lpdwEventMask == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  *lpdwEventMask = CommEvents_MaskGet(BackgroundReader_CommEvents(call.record));
  return TRUE;
}

// The EV_ events, as FT_W32_SetCommMask takes them.
MIREL_EXPORT FT_STATUS WINAPI FT_SetWaitMask(FT_HANDLE ftHandle, DWORD Mask) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (!MaskTaken(Mask)) return FT_INVALID_PARAMETER;
  CommEvents_MaskSet(BackgroundReader_CommEvents(call.record), Mask);
  return FT_OK;
}

// Waits as FT_W32_WaitCommEvent does: FT_OK with the events, or with 0 when the mask was set
// again or the wait cancelled (FT_W32_CancelIo); FT_INVALID_PARAMETER without a mask or beside
// another wait; FT_INVALID_HANDLE when the device was closed or left during the wait.
MIREL_EXPORT FT_STATUS WINAPI FT_WaitOnMask(FT_HANDLE ftHandle, DWORD* Mask) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (Mask == nullptr) return FT_INVALID_PARAMETER;
  uint32_t events = 0;
  switch (CommEvents_Wait(BackgroundReader_CommEvents(call.record), &events, SYS_INFINITE)) {
    case CommWaitEnd::Events:
    case CommWaitEnd::MaskChanged:
    case CommWaitEnd::Cancelled:
    case CommWaitEnd::TimedOut: *Mask = events; return FT_OK;
    case CommWaitEnd::Closed:
    case CommWaitEnd::DeviceLeft: return FT_INVALID_HANDLE;
    case CommWaitEnd::Busy:
    case CommWaitEnd::NoMask: break;
  }
  return FT_INVALID_PARAMETER;
}

}  // extern "C"
