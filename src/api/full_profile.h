// SPDX-License-Identifier: MIT
// What the full profile's own exports share with its set (full_profile.cpp).
#pragma once
#include "api/export.h"
#include "management/setup.h"

// Opens the listed device that match(record, key) names, once: FT_DEVICE_NOT_FOUND when none
// matches, FT_DEVICE_NOT_OPENED when it is open already, FT_IO_ERROR when it failed to open. A
// device opened without having been listed gets its configuration record with the defaults.
FT_STATUS FullProfile_OpenListed(DeviceMatch match, const void* key, FT_HANDLE* handle);
