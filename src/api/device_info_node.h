// SPDX-License-Identifier: MIT
// How a device record fills one node of the D2XX device list, and what the full D2XX profile
// tells a host of a device.
#pragma once
#include "api/export.h"

struct USBDeviceInformation;

// Fills the node from the record: Flags 1 while the record holds a device handle, Type, ID and
// LocId 0, the first 15 characters of the serial number and a NUL (the rest of the field zero),
// an empty Description, and as ftHandle the record's own address (not its FT_HANDLE). A record
// listed for the first time receives its serial configuration record here, with the defaults
// and a write timer of its own; a record that has one keeps it as it is. Nothing happens when
// either argument is missing.
void MirelUsb_DeviceInfoNodeSet(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node);

// The node as the full profile fills it: Flags FT_FLAGS_OPENED while the host holds the device
// open, Type from the device's release number (MirelUsb_DeviceType), ID, LocId, the serial number
// and the description (each cut to its field and terminated), and ftHandle the device's handle
// while it is open, else null. The record receives its configuration record as above.
void MirelUsb_FullDeviceInfoNodeSet(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node);

// The chip type that the device descriptor's release number names: 0x0200 FT_DEVICE_AM, 0x0400
// FT_DEVICE_BM, 0x0500 FT_DEVICE_2232C, 0x0600 FT_DEVICE_232R, 0x0700 FT_DEVICE_2232H, 0x0800
// FT_DEVICE_4232H, 0x0900 FT_DEVICE_232H, 0x1000 FT_DEVICE_X_SERIES, else FT_DEVICE_UNKNOWN.
FT_DEVICE MirelUsb_DeviceType(USBDeviceInformation* record);
// The vendor id shifted 16 left, or'ed with the product id.
DWORD MirelUsb_DeviceId(USBDeviceInformation* record);
// The device's location from the platform, as its record keeps it since the device was last
// inspected (0 where the platform gives none).
DWORD MirelUsb_LocationId(USBDeviceInformation* record);
// The device's handle: its record's header.
FT_HANDLE MirelUsb_HandleOf(USBDeviceInformation* record);
