// SPDX-License-Identifier: MIT
// The device list as the exports share it.
#pragma once
#include <vector>
#include "api/export.h"

struct USBDeviceInformation;

// What FT_CreateDeviceInfoList does before it counts: sets device handling up the first time and
// registers the two default pairs unless the host registered two of its own. In the full profile
// the first call of the process also waits (at most 2 s) until the devices found at set-up are
// back from their port cycle, so that it counts them. The status of the set-up or registration.
FT_STATUS MirelUsb_PrepareDeviceList();
// MirelUsb_PrepareDeviceList for a call that reaches the devices without listing them (the full
// profile's FT_OpenEx and FT_Open) while no listing has prepared them yet; FT_OK at once after.
FT_STATUS MirelUsb_PrepareFirstUse();
// The number of devices ready for the host; 0 while device handling is not set up.
DWORD MirelUsb_ReadyDeviceCount();
// The devices ready for the host, in list order (a copy: the list may change meanwhile).
std::vector<USBDeviceInformation*> MirelUsb_ListedDevices();
