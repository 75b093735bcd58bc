// How a device record fills one node of the D2XX device list.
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
