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
  // A call that failed while its device left (DeviceCall_End), also before the platform reported
  // the removal; FT_OK: the call does not look, and the status its work gave stands (the
  // detection thread removes the device once the platform reports it).
  FT_STATUS leftMeanwhile = FT_OK;
  // A request or transfer that the leaving made fail keeps its own status (FT_IO_ERROR,
  // FT_FAILED_TO_WRITE_DEVICE) instead of leftMeanwhile.
  bool deviceFailureStands = false;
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
// moment later would have found the device not open. Where the rule has a leftMeanwhile, a call
// that failed while its device left reports it; and a request or transfer that failed
// (FT_IO_ERROR, FT_FAILED_TO_WRITE_DEVICE) on a device that has left makes the device gone for
// every later call before this one returns (USBDeviceIO_DepartureMet). A call that succeeded
// keeps FT_OK. Call it without other locks than the device record's.
FT_STATUS DeviceCall_End(const DeviceCall& call, const DeviceCallRule& rule, FT_STATUS status);
