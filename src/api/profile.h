// SPDX-License-Identifier: MIT
// The two D2XX profiles as the library serves them. The host chooses one for the process
// (MIRELUSB_D2XX, read once: runtime/d2xx_profile.h), and ProfileSet_Active turns that choice,
// here and nowhere else, into one of two sets: classic_profile.cpp and full_profile.cpp. A set
// gives the registrations the device methods of their devices, and the exports their call
// rules (data) and the few alternatives where the two profiles do different things. Every
// export has one body, which asks for the set first, so that the first exported call of any
// kind fixes the profile.
//
// Where a full-profile behaviour goes: into the full profile's device methods
// (adapter/full_profile_methods.h) when it is the device's work, into its CallRules when the
// profiles differ in a status or a check, into an alternative of the set when they differ in
// what a call does. A call that the classic set does not serve has one body, reached only in
// the full profile (its rule's `unserved` is the classic fixed result).
#pragma once
#include <cstdint>
#include "api/device_call_frame.h"
#include "api/export.h"
#include "device/device_methods.h"

struct USBDeviceInformation;

// The data the exports consult.
struct CallRules {
  DeviceCallRule close;          // FT_Close (the state is looked at under the device's lock)
  DeviceCallRule transfer;       // FT_Read, FT_Write
  DeviceCallRule lineSetting;    // FT_SetBaudRate, FT_SetTimeouts, FT_SetDataCharacteristics, FT_SetFlowControl
  DeviceCallRule reset;          // FT_ResetDevice
  DeviceCallRule modemLines;     // FT_SetDtr, FT_ClrDtr, FT_SetRts, FT_ClrRts
  DeviceCallRule beyondClassic;  // every other device call: those that only the full profile serves
  // FT_Open, FT_ListDevices, FT_GetDeviceInfoDetail and FT_Rescan: FT_OK when served, else
  // their fixed result.
  FT_STATUS searchUnserved;
  FT_STATUS refusedValue;      // a line setting that the call does not take
  // FT_SetBaudRate takes any rate that a divisor reaches (adapter/baud_divisor.h), and a rate it
  // refuses changes nothing; else only the ten classic rates, and a refused one is stored as 0.
  bool reachableRates;
  // FT_SetDataCharacteristics takes FT_STOP_BITS_1 and FT_STOP_BITS_2 (another: refusedValue) and
  // sends the one given; else the stop bits are not examined and one is sent.
  bool twoStopBits;
  bool hostLatencyTimer;       // FT_SetTimeouts sends the host's latency timer, not always 16
  bool locationByValue;        // FT_OpenEx by location: pArg1 is the location itself (0 is one)
  // How long the first listing of the process waits at most, for each device found at set-up that
  // is still on its way back from its port cycle; 0: it counts what is ready.
  uint32_t firstListWaitMs;
  // The Win32-style calls (FT_W32_*) work; else each gives its fixed result (FALSE,
  // INVALID_HANDLE_VALUE from FT_W32_CreateFile, FT_NOT_SUPPORTED from FT_W32_GetLastError).
  bool win32Calls;
};

struct ProfileSet {
  // The table that every registration gives the devices it matches.
  DeviceMethods (*deviceMethods)();
  CallRules rules;
  // FT_OpenEx after its argument checks, with *handle cleared: opens the listed device that
  // pArg1 names by the flags (one of FT_OPEN_BY_SERIAL_NUMBER, _DESCRIPTION, _LOCATION).
  FT_STATUS (*openEx)(PVOID pArg1, DWORD flags, FT_HANDLE* handle);
  // FT_Close of a device that is not open, under the device's lock: FT_OK to close it all the
  // same, else the status the call ends with.
  FT_STATUS (*closeNotOpen)(USBDeviceInformation* record);
  // How FT_GetDeviceInfoList fills a device's node (device_info_node.h).
  void (*fillNode)(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node);
};

extern const ProfileSet ClassicProfileSet;
extern const ProfileSet FullProfileSet;

// The set of the process's profile; the first call reads the host's choice.
const ProfileSet& ProfileSet_Active();
