// SPDX-License-Identifier: MIT
// VIDPIDMethods: a registration. It ties one VidPid (owned) to a DeviceMethods table (held by
// value) that the library uses for every device whose ids match.
#pragma once
#include "device/device_methods.h"
#include "device/vid_pid.h"

struct VIDPIDMethods {
  ObjectHeader* owner;
  VidPid* vidPid;               // owned; destroyed when the registration is cleaned
  DeviceMethods usbDevMethods;  // never changes after registration
};

extern const ClassDefinition VIDPIDMethodsClass;  // class name "VIDPIDMethods"

// A zeroed registration whose header is built with Access_NewHeader, or none.
ObjectHeader* VIDPIDMethods_Create();
// Under the lock: stores the pair, which the registration owns from then on. ResultMissing when
// either argument is absent.
Result VIDPIDMethods_VIDPIDSet(VIDPIDMethods* registration, VidPid* vidPid);
// Under the lock: copies the eight slots; the caller keeps its table. ResultMissing when either
// argument is absent (the slots stay as they were).
Result VIDPIDMethods_USBDevMethodsSet(VIDPIDMethods* registration, const DeviceMethods* methods);
// Under the lock: destroys the pair and empties the pair and all eight slots.
void VIDPIDMethods_Clean(VIDPIDMethods* registration);
// The header-level checks on the owners, then VidPid_Compare of the two pairs; the tables take
// no part.
int32_t VIDPIDMethods_Compare(VIDPIDMethods* a, VIDPIDMethods* b);
// A new registration with its own copy of the pair and a copy of the table, or none.
ObjectHeader* VIDPIDMethods_Copy(VIDPIDMethods* registration);
// Access_Describe of the registration's own header (its ToText and Dump).
char* VIDPIDMethods_ToText(VIDPIDMethods* registration);
// Cleans (destroying the pair) and releases the record, its lock and header; clears the variable.
void VIDPIDMethods_Destroy(VIDPIDMethods** registration);
