// SPDX-License-Identifier: MIT
// The entry frame of every working export that takes a device handle. In order: the profile
// must serve the call (else its fixed result, nothing looked at); the handle must be a device
// header that the registry holds (else FT_INVALID_HANDLE); the export's own argument check,
// where it has one (else FT_INVALID_HANDLE); the header must be of class "USBDeviceInformation"
// and carry its record; and, where the rule says so, the device must be DeviceState::Open. Each
// profile gives the rule of each family of calls (api/profile.h): the statuses that a failed
// step gives. A failed step changes nothing.
#pragma once
#include "api/export.h"
#include "device/device_methods.h"

struct USBDeviceInformation;

struct DeviceCallRule {
  FT_STATUS unserved;    // FT_OK: the profile serves the call; else the call's fixed result
  FT_STATUS wrongClass;  // the header's class name is not "USBDeviceInformation"
  FT_STATUS noRecord;    // the header carries no record
  FT_STATUS notOpen;     // the device is not open; FT_OK: no state rule
  // A call that failed while another thread closed its device (DeviceCall_End); FT_OK: the
  // status its work gave stands.
  FT_STATUS closedMeanwhile;
};

// What the frame gives the export: FT_OK with the device record and a copy of its methods, or
// the status that ends the call. The record lives for the process; the methods are plain
// function pointers, so nothing here can be freed while the export runs.
struct DeviceCall {
  FT_STATUS status;
  USBDeviceInformation* record;
  DeviceMethods methods;
  uint32_t session;  // the device's open session as the call began
};

// argumentsValid: the outcome of the export's own argument check, made after the handle check.
DeviceCall DeviceCall_Enter(FT_HANDLE handle, const DeviceCallRule& rule, bool argumentsValid = true);
// The status an export ends with, given the one its work gave: a call that failed while another
// thread closed its device (and perhaps opened it again), whose work may have found the pipes
// gone or cut off, reports the rule's closedMeanwhile (where it has one), as a call that came a
// moment later would have found the device not open. A call that succeeded keeps FT_OK.
FT_STATUS DeviceCall_End(const DeviceCall& call, const DeviceCallRule& rule, FT_STATUS status);
