// SPDX-License-Identifier: MIT
// The device settings that only the full D2XX profile serves: the modem control lines, break,
// the latency timer, the event and error characters, a divisor of the host's own, the bit mode,
// and the calls that are accepted without effect. Each sends its FTDI vendor request under the record's lock
// (see line_setting_exports.cpp). In the classic profile each gives its fixed result.
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "api/device_call_frame.h"
#include "api/device_requests.h"
#include "api/export.h"
#include "api/profile.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"

namespace {

// Request 1: the line's bit in the low byte (set or clear), its mask bit in the high byte.
enum : uint16_t {
  kDtrOn = 0x0101,
  kDtrOff = 0x0100,
  kRtsOn = 0x0202,
  kRtsOff = 0x0200,
};
constexpr uint16_t kBreakBit = 0x4000;
constexpr UCHAR kLatencyTimerMinMs = 2;
constexpr LONG kNoComPort = -1;

// One request of an open device, under the call rule of its family.
FT_STATUS SendToOpenDevice(FT_HANDLE handle, const DeviceCallRule& rule, uint8_t request, uint16_t value) {
  const DeviceCall call = DeviceCall_Enter(handle, rule);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  return DeviceCall_End(call, rule, MirelUsb_SendRequest(call.record, request, value));
}

// Request 4 with the stored line settings, the break bit set or clear.
FT_STATUS Break(FT_HANDLE handle, bool on) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(handle, rule);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  const uint16_t line = MirelUsb_LineValue(call.record);
  return DeviceCall_End(call, rule,
                        MirelUsb_SendRequest(call.record, kRequestDataCharacteristics, on ? line | kBreakBit : line));
}

uint16_t CharacterValue(UCHAR character, UCHAR enabled) {
  return static_cast<uint16_t>(character | (enabled != 0 ? 1 : 0) << 8);
}

}  // namespace

extern "C" {

// The classic set answers the modem lines like a handle that names no device (its rule).
MIREL_EXPORT FT_STATUS WINAPI FT_SetDtr(FT_HANDLE ftHandle) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.modemLines, kRequestModemControl, kDtrOn);
}
MIREL_EXPORT FT_STATUS WINAPI FT_ClrDtr(FT_HANDLE ftHandle) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.modemLines, kRequestModemControl, kDtrOff);
}
MIREL_EXPORT FT_STATUS WINAPI FT_SetRts(FT_HANDLE ftHandle) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.modemLines, kRequestModemControl, kRtsOn);
}
MIREL_EXPORT FT_STATUS WINAPI FT_ClrRts(FT_HANDLE ftHandle) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.modemLines, kRequestModemControl, kRtsOff);
}

MIREL_EXPORT FT_STATUS WINAPI FT_SetBreakOn(FT_HANDLE ftHandle) { return Break(ftHandle, true); }
MIREL_EXPORT FT_STATUS WINAPI FT_SetBreakOff(FT_HANDLE ftHandle) { return Break(ftHandle, false); }

// The host's own divisor, as request 3 carries the one of a standard rate.
MIREL_EXPORT FT_STATUS WINAPI FT_SetDivisor(FT_HANDLE ftHandle, USHORT Divisor) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.beyondClassic, kRequestBaudDivisor, Divisor);
}

// Request 11, the mask in the low byte and the mode in the high byte. Which modes there are is
// the device's to say: it refuses one it does not have (FT_IO_ERROR).
MIREL_EXPORT FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
  return SendToOpenDevice(ftHandle, ProfileSet_Active().rules.beyondClassic, kRequestSetBitMode,
                          static_cast<uint16_t>(ucMask | ucEnable << 8));
}

// Request 12: the one byte of the pins that the device answers.
MIREL_EXPORT FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if (pucMode == nullptr) return FT_INVALID_PARAMETER;
  ACCESS_GUARD(call.record);
  uint8_t pins = 0;
  const FT_STATUS status = MirelUsb_AskRequest(call.record, kRequestGetBitMode, 0, &pins, sizeof pins);
  if (status == FT_OK) *pucMode = pins;
  return DeviceCall_End(call, rule, status);
}

// 2 to 255 ms. The value is kept (for FT_GetLatencyTimer and FT_SetTimeouts) once the device
// took it.
MIREL_EXPORT FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if (ucLatency < kLatencyTimerMinMs) return FT_INVALID_PARAMETER;
  ACCESS_GUARD(call.record);
  const FT_STATUS status = MirelUsb_SendRequest(call.record, kRequestLatencyTimer, ucLatency);
  if (status == FT_OK) MirelConfigData_LatencyTimerSet(MirelDevice_ConfigGet(call.record), ucLatency);
  return DeviceCall_End(call, rule, status);
}

MIREL_EXPORT FT_STATUS WINAPI FT_GetLatencyTimer(FT_HANDLE ftHandle, PUCHAR pucLatency) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (pucLatency == nullptr) return FT_INVALID_PARAMETER;
  *pucLatency = MirelConfigData_LatencyTimerGet(MirelDevice_ConfigGet(call.record));
  return FT_OK;
}

// Request 6 for the event character, then request 7 for the error character.
MIREL_EXPORT FT_STATUS WINAPI FT_SetChars(FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled,
                                          UCHAR ErrorChar, UCHAR ErrorCharEnabled) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  FT_STATUS status = MirelUsb_SendRequest(call.record, kRequestEventChar, CharacterValue(EventChar, EventCharEnabled));
  if (status == FT_OK) {
    status = MirelUsb_SendRequest(call.record, kRequestErrorChar, CharacterValue(ErrorChar, ErrorCharEnabled));
  }
  return DeviceCall_End(call, rule, status);
}

// Accepted for an open device, with no effect: the library has no deadman timer and does not
// reset the pipes on its own.
MIREL_EXPORT FT_STATUS WINAPI FT_SetDeadmanTimeout(FT_HANDLE ftHandle, ULONG) {
  return DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic).status;
}
MIREL_EXPORT FT_STATUS WINAPI FT_SetResetPipeRetryCount(FT_HANDLE ftHandle, DWORD) {
  return DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic).status;
}

// The driver is the library itself: its version word.
MIREL_EXPORT FT_STATUS WINAPI FT_GetDriverVersion(FT_HANDLE ftHandle, LPDWORD lpdwVersion) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (lpdwVersion == nullptr) return FT_INVALID_PARAMETER;
  *lpdwVersion = kLibraryVersion;
  return FT_OK;
}

// The device has no COM port.
MIREL_EXPORT FT_STATUS WINAPI FT_GetComPortNumber(FT_HANDLE ftHandle, LPLONG lpdwComPortNumber) {
  const DeviceCall call = DeviceCall_Enter(ftHandle, ProfileSet_Active().rules.beyondClassic);
  if (call.status != FT_OK) return call.status;
  if (lpdwComPortNumber == nullptr) return FT_INVALID_PARAMETER;
  *lpdwComPortNumber = kNoComPort;
  return FT_OK;
}

}  // extern "C"
