// SPDX-License-Identifier: MIT
// The line the Win32 way: its state (FTDCB), the timeouts (FTTIMEOUTS), the modem lines, break
// and the modem status. Each change goes through the D2XX call that makes it (and sends its
// vendor request), so both families keep one rule. In the classic profile each gives its fixed
// result, FALSE.
#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "api/export.h"
#include "api/line_rules.h"
#include "api/profile.h"
#include "api/w32_call.h"
#include "api/w32_comm_state.h"
#include "api/w32_errors.h"
#include "api/w32_port.h"
#include "runtime/class_support.h"
#include "device/usb_device_information.h"

namespace {

constexpr uint8_t kModemLines = MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON;
static_assert(MS_CTS_ON == 0x10 && MS_DSR_ON == 0x20 && MS_RING_ON == 0x40 && MS_RLSD_ON == 0x80,
              "the modem status bits are the device's");

bool Served() { return ProfileSet_Active().rules.win32Calls; }

// What the device runs now: the configuration record's settings and the port's part.
W32Line LineOf(const W32Call& call) {
  W32Line line = W32Port_LineGet(call.port);
  const MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  line.baudRate = MirelConfigData_BaudrateGet(config);
  line.wordLength = MirelConfigData_BitsGet(config);
  line.parity = MirelConfigData_ParityGet(config);
  line.stopBits = MirelConfigData_StopBitsGet(config);
  line.flowControl = MirelConfigData_FlowControlGet(config);
  line.xon = MirelConfigData_XonGet(config);
  line.xoff = MirelConfigData_XoffGet(config);
  return line;
}

// Whether the D2XX calls take every value of the line.
bool DeviceTakes(const W32Line& line) {
  const CallRules& rules = ProfileSet_Active().rules;
  return LineRules_ReachableRate(line.baudRate) && LineRules_WordLength(line.wordLength) &&
         LineRules_Parity(line.parity) && LineRules_StopBits(rules, line.stopBits);
}

// The D2XX calls of a line, in order, until one fails: its status.
FT_STATUS Apply(FT_HANDLE handle, const W32Line& line) {
  FT_STATUS status = FT_SetBaudRate(handle, line.baudRate);
  if (status == FT_OK) status = FT_SetDataCharacteristics(handle, line.wordLength, line.stopBits, line.parity);
  if (status == FT_OK) status = FT_SetFlowControl(handle, line.flowControl, line.xon, line.xoff);
  if (status == FT_OK && line.flowControl != FT_FLOW_DTR_DSR) status = line.dtr ? FT_SetDtr(handle) : FT_ClrDtr(handle);
  if (status == FT_OK && line.flowControl != FT_FLOW_RTS_CTS) status = line.rts ? FT_SetRts(handle) : FT_ClrRts(handle);
  if (status == FT_OK) status = FT_SetChars(handle, line.eventChar, line.eventChar != 0, line.errorChar, line.errorCharOn);
  return status;
}

BOOL Break(FT_HANDLE handle, bool on) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(handle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  return W32Call_End(call, W32Errors_FromStatus(on ? FT_SetBreakOn(handle) : FT_SetBreakOff(handle)));
}

// A modem line driven by FT_W32_EscapeCommFunction, kept for FT_W32_GetCommState.
FT_STATUS Line(FT_HANDLE handle, W32Port* port, bool dtr, bool on) {
  const FT_STATUS status = dtr ? (on ? FT_SetDtr(handle) : FT_ClrDtr(handle)) : (on ? FT_SetRts(handle) : FT_ClrRts(handle));
  if (status == FT_OK) (dtr ? W32Port_DtrSet : W32Port_RtsSet)(port, on);
  return status;
}

}  // namespace

extern "C" {

MIREL_EXPORT BOOL WINAPI FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (lpftDcb == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  *lpftDcb = W32CommState_FromLine(LineOf(call));
  return TRUE;
}

// The whole state is checked first: one the device cannot run changes nothing. Then the rate,
// the word length, parity and stop bits, the flow control, DTR and RTS where they are not the
// handshake lines, and the event and error characters go to the device, each through its D2XX
// call, under the device's lock (no other setting comes in between).
MIREL_EXPORT BOOL WINAPI FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  W32Line line{};
  if (lpftDcb == nullptr || !W32CommState_ToLine(*lpftDcb, &line) || !DeviceTakes(line)) {
    return W32Call_End(call, ERROR_INVALID_PARAMETER);
  }
  ACCESS_GUARD(call.record);
  const FT_STATUS status = Apply(ftHandle, line);
  if (status == FT_OK) {
    W32Port_LineSet(call.port, line);
    CommEvents_EventCharSet(BackgroundReader_CommEvents(call.record), line.eventChar);
  }
  return W32Call_End(call, W32Errors_FromStatus(status));
}

MIREL_EXPORT BOOL WINAPI FT_W32_GetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (pTimeouts == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  *pTimeouts = W32Port_TimeoutsGet(call.port);
  return TRUE;
}

// Kept for the handle's reads and writes (w32_timeouts.h); FT_Read and FT_Write keep theirs.
MIREL_EXPORT BOOL WINAPI FT_W32_SetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (pTimeouts == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  W32Port_TimeoutsSet(call.port, *pTimeouts);
  return TRUE;
}

// SETDTR, CLRDTR, SETRTS, CLRRTS (FT_SetDtr and the rest), SETBREAK, CLRBREAK (FT_SetBreakOn,
// FT_SetBreakOff) and RESETDEV (FT_ResetDevice). The device cannot act as if Xon or Xoff came:
// SETXON and SETXOFF give ERROR_NOT_SUPPORTED.
MIREL_EXPORT BOOL WINAPI FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  FT_STATUS status = FT_OK;
  switch (dwFunc) {
    case SETDTR: status = Line(ftHandle, call.port, true, true); break;
    case CLRDTR: status = Line(ftHandle, call.port, true, false); break;
    case SETRTS: status = Line(ftHandle, call.port, false, true); break;
    case CLRRTS: status = Line(ftHandle, call.port, false, false); break;
    case SETBREAK: status = FT_SetBreakOn(ftHandle); break;
    case CLRBREAK: status = FT_SetBreakOff(ftHandle); break;
    case RESETDEV: status = FT_ResetDevice(ftHandle); break;
    case SETXON:
    case SETXOFF: return W32Call_End(call, ERROR_NOT_SUPPORTED);
    default: return W32Call_End(call, ERROR_INVALID_PARAMETER);
  }
  return W32Call_End(call, W32Errors_FromStatus(status));
}

MIREL_EXPORT BOOL WINAPI FT_W32_SetCommBreak(FT_HANDLE ftHandle) { return Break(ftHandle, true); }
MIREL_EXPORT BOOL WINAPI FT_W32_ClearCommBreak(FT_HANDLE ftHandle) { return Break(ftHandle, false); }

// MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON from the newest status bytes (0 before the first).
MIREL_EXPORT BOOL WINAPI FT_W32_GetCommModemStatus(FT_HANDLE ftHandle, LPDWORD lpdwModemStatus) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (lpdwModemStatus == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  ReaderStatus status{};
  BackgroundReader_StatusGet(call.record, &status);
  *lpdwModemStatus = status.modemStatus & kModemLines;
  return TRUE;
}

}  // extern "C"
