// SPDX-License-Identifier: MIT
// The line settings of an open device, and the device reset. Each stores its arguments in the
// device's configuration record and sends one FTDI vendor request on the device handle. The
// lifecycle closes that handle under the record's lock (the tear-down after an unplug), so the
// stores and the requests run under the same lock: the handle cannot be closed in between, and
// two settings on one device do not interleave.
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "api/device_call_frame.h"
#include "api/device_requests.h"
#include "api/export.h"
#include "api/line_rules.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "management/device_dispatch.h"
#include "usbio/driver_control.h"

namespace {

// Stores the rate as the profile takes it: true when the device is to get its divisor.
bool StoreRate(const CallRules& rules, MirelConfigData* config, ULONG rate) {
  if (config == nullptr) return false;
  if (rules.reachableRates) return MirelConfigData_ReachableRateSet(config, rate) == ResultOk;
  MirelConfigData_BaudrateSet(config, rate);
  return MirelConfigData_BaudrateGet(config) != 0;
}

}  // namespace

FT_STATUS MirelUsb_SendRequest(USBDeviceInformation* record, uint8_t request, uint16_t value, uint16_t index) {
  return MirelUsb_StatusFromResult(
      USBDeviceIO_VendorRequest(USBDeviceInformation_UsbHandleGet(record), request, value, index));
}

FT_STATUS MirelUsb_AskRequest(USBDeviceInformation* record, uint8_t request, uint16_t index, uint8_t* answer,
                              uint16_t length) {
  uint32_t got = 0;
  const FT_STATUS status = MirelUsb_StatusFromResult(
      USBDeviceIO_VendorRequestIn(USBDeviceInformation_UsbHandleGet(record), request, 0, index, answer, length, &got));
  if (status == FT_OK && got != length) return FT_IO_ERROR;
  return status;
}

uint16_t MirelUsb_LineValue(USBDeviceInformation* record) {
  const MirelConfigData* config = MirelDevice_ConfigGet(record);
  return static_cast<uint16_t>(MirelConfigData_BitsGet(config) | MirelConfigData_ParityGet(config) << 8 |
                               MirelConfigData_StopBitsGet(config) << 11);
}

extern "C" {

// A rate that the profile does not take gives FT_INVALID_BAUD_RATE without a request, as does a
// device that was never listed (it has no configuration record). The index stays 0.
MIREL_EXPORT FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate) {
  const CallRules& rules = ProfileSet_Active().rules;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rules.lineSetting);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  if (!StoreRate(rules, config, BaudRate)) return FT_INVALID_BAUD_RATE;
  return DeviceCall_End(call, rules.lineSetting,
                        MirelUsb_SendRequest(call.record, kRequestBaudDivisor, MirelConfigData_DivisorGet(config)));
}

// The Read method's read timeout (classic: between bytes; full: since the read began) and the
// driver's request timeout, then the latency timer.
MIREL_EXPORT FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ReadTimeout, ULONG WriteTimeout) {
  const CallRules& rules = ProfileSet_Active().rules;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rules.lineSetting);
  if (call.status != FT_OK) return call.status;
  ACCESS_GUARD(call.record);
  MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  MirelConfigData_ReadTimeoutSet(config, ReadTimeout);
  MirelConfigData_WriteTimeoutSet(config, WriteTimeout);
  const FT_STATUS status = MirelUsb_StatusFromResult(USBDeviceIO_SetTimeouts(call.record, ReadTimeout, WriteTimeout));
  if (status != FT_OK) return DeviceCall_End(call, rules.lineSetting, status);
  // The classic set always sends 16; the full profile the value the host set last (16 until then).
  const uint16_t latency = rules.hostLatencyTimer ? MirelConfigData_LatencyTimerGet(config) : kDefaultLatencyTimerMs;
  return DeviceCall_End(call, rules.lineSetting, MirelUsb_SendRequest(call.record, kRequestLatencyTimer, latency));
}

// The classic set does not examine the stop bits (the device always runs with one); the full
// profile takes one or two. The request carries the stored settings: data bits in bits 0 to 7,
// parity from bit 8, stop bits from bit 11 (all 0 without a configuration record).
MIREL_EXPORT FT_STATUS WINAPI FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits,
                                                        UCHAR Parity) {
  const CallRules& rules = ProfileSet_Active().rules;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rules.lineSetting);
  if (call.status != FT_OK) return call.status;
  if (!LineRules_WordLength(WordLength) || !LineRules_Parity(Parity)) return rules.refusedValue;
  if (!LineRules_StopBits(rules, StopBits)) return rules.refusedValue;
  ACCESS_GUARD(call.record);
  MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  if (rules.twoStopBits)
    MirelConfigData_StopBitsCodeSet(config, StopBits);
  else
    MirelConfigData_StopBitsSet(config);
  MirelConfigData_ParitySet(config, Parity);
  MirelConfigData_BitsSet(config, WordLength);
  return DeviceCall_End(call, rules.lineSetting,
                        MirelUsb_SendRequest(call.record, kRequestDataCharacteristics, MirelUsb_LineValue(call.record)));
}

// As FTDI's request 2 carries it: the flow-control code as the index, and for XON/XOFF the Xon
// character in the low byte and the Xoff character in the high byte of the value (0 otherwise).
MIREL_EXPORT FT_STATUS WINAPI FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar,
                                                UCHAR XoffChar) {
  const CallRules& rules = ProfileSet_Active().rules;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rules.lineSetting);
  if (call.status != FT_OK) return call.status;
  if (!LineRules_FlowControl(FlowControl)) return rules.refusedValue;
  ACCESS_GUARD(call.record);
  MirelConfigData* config = MirelDevice_ConfigGet(call.record);
  MirelConfigData_FlowControlSet(config, FlowControl);
  MirelConfigData_XonSet(config, XonChar);
  MirelConfigData_XoffSet(config, XoffChar);
  const uint16_t characters = FlowControl == FT_FLOW_XON_XOFF ? static_cast<uint16_t>(XonChar | XoffChar << 8) : 0;
  return DeviceCall_End(call, rules.lineSetting,
                        MirelUsb_SendRequest(call.record, kRequestFlowControl, characters, FlowControl));
}

// The device's Reset method: request 0 with the values 0, 1 and 2 (the full profile's empties
// its receive buffer too). In the classic set a listed device that is not open is reset as well.
MIREL_EXPORT FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle) {
  const DeviceCallRule& rule = ProfileSet_Active().rules.reset;
  const DeviceCall call = DeviceCall_Enter(ftHandle, rule);
  if (call.status != FT_OK) return call.status;
  if (call.methods.Reset == nullptr) return MirelUsb_StatusFromResult(ResultMissing);
  ACCESS_GUARD(call.record);
  return DeviceCall_End(call, rule, MirelUsb_StatusFromResult(call.methods.Reset(call.record)));
}

}  // extern "C"
