// SPDX-License-Identifier: MIT
// The entry frame of every working export that takes a device handle. In order: the handle
// must be a device header that the registry holds (else FT_INVALID_HANDLE); the export's own
// argument check, where it has one (else FT_INVALID_HANDLE); the header must be of class
// "USBDeviceInformation" and carry its record; and, where the export needs it, the device must
// be DeviceState::Open. Each export names, in its DeviceCallRule, the status that a failed class,
// record or state step gives. A failed step changes nothing.
#pragma once
#include "api/export.h"
#include "device/device_methods.h"

struct USBDeviceInformation;

struct DeviceCallRule {
  FT_STATUS wrongClass;  // the header's class name is not "USBDeviceInformation"
  FT_STATUS noRecord;    // the header carries no record
  FT_STATUS notOpen;     // the device is not open; FT_OK: no state rule
};

// The rules of the exports. FT_INVALID_ARGS stands for ResultMissing (a missing object or
// method) through the status mapping; FT_INVALID_HANDLE is returned directly.
namespace DeviceCallRules {
// FT_Close: the lifecycle decides what closing a device that is not open means.
inline constexpr DeviceCallRule Close{FT_INVALID_ARGS, FT_INVALID_ARGS, FT_OK};
// FT_Read and FT_Write.
inline constexpr DeviceCallRule Transfer{FT_INVALID_ARGS, FT_INVALID_ARGS, FT_INVALID_ARGS};
// FT_SetBaudRate, FT_SetTimeouts, FT_SetDataCharacteristics and FT_SetFlowControl.
inline constexpr DeviceCallRule LineSetting{FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE};
// FT_ResetDevice: a listed device is reset whether it is open or not.
inline constexpr DeviceCallRule Reset{FT_INVALID_HANDLE, FT_INVALID_ARGS, FT_OK};
// Every device call of the full D2XX profile: a handle is a device's handle while the host holds
// the device open, and FT_INVALID_HANDLE otherwise.
inline constexpr DeviceCallRule Full{FT_INVALID_HANDLE, FT_INVALID_HANDLE, FT_INVALID_HANDLE};
}  // namespace DeviceCallRules

// The rule of an export that has one in each profile: its own in the classic profile, Full in
// the full one.
const DeviceCallRule& DeviceCall_RuleOf(const DeviceCallRule& classic);

// What the frame gives the export: FT_OK with the device record and a copy of its methods, or
// the status that ends the call. The record lives for the process; the methods are plain
// function pointers, so nothing here can be freed while the export runs.
struct DeviceCall {
  FT_STATUS status;
  USBDeviceInformation* record;
  DeviceMethods methods;
};

// argumentsValid: the outcome of the export's own argument check, made after the handle check.
DeviceCall DeviceCall_Enter(FT_HANDLE handle, const DeviceCallRule& rule, bool argumentsValid = true);
// The frame of a call that only the full profile serves: in the classic profile the call ends
// with its fixed result, classicStatus, having looked at nothing; in the full one the Full rule.
DeviceCall DeviceCall_EnterFull(FT_HANDLE handle, FT_STATUS classicStatus);
