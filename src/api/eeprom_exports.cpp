// SPDX-License-Identifier: MIT
// The EEPROM word calls, which only the full D2XX profile serves: requests 0x90 (read the word at
// the index), 0x91 (write the value to it) and 0x92 (erase all), under the record's lock (see
// line_setting_exports.cpp). In the classic profile each gives its fixed result.
#include "api/device_call_frame.h"
#include "api/device_requests.h"
#include "api/export.h"
#include "api/profile.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"

namespace {

// The device's EEPROM: 16-bit words at the offsets 0 to 127.
constexpr DWORD kEepromWords = 128;

}  // namespace

extern "C" {

MIREL_EXPORT FT_STATUS WINAPI FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, LPWORD lpwValue) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if (lpwValue == nullptr || dwWordOffset >= kEepromWords) return FT_INVALID_PARAMETER;
  ACCESS_GUARD(call.record);
  uint8_t word[2] = {};
  const FT_STATUS status =
      MirelUsb_AskRequest(call.record, kRequestReadEeprom, static_cast<uint16_t>(dwWordOffset), word, sizeof word);
  if (status == FT_OK) *lpwValue = static_cast<WORD>(word[0] | word[1] << 8);
  return DeviceCall_End(call, rule, status);
}

MIREL_EXPORT FT_STATUS WINAPI FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if (dwWordOffset >= kEepromWords) return FT_INVALID_PARAMETER;
  ACCESS_GUARD(call.record);
  return DeviceCall_End(call, rule,
                        MirelUsb_SendRequest(call.record, kRequestWriteEeprom, wValue, static_cast<uint16_t>(dwWordOffset)));
}

MIREL_EXPORT FT_STATUS WINAPI FT_EraseEE(FT_HANDLE ftHandle) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.beyondClassic;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  return DeviceCall_End(call, rule, MirelUsb_SendRequest(call.record, kRequestEraseEeprom, 0));
}

}  // extern "C"
