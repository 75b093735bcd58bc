// SPDX-License-Identifier: MIT
// Device handling set-up (once per process), the VID/PID registrations, and opening a ready
// device by its serial number.
#pragma once
#include <cstdint>
#include "runtime/results.h"

struct DeviceMethods;
struct USBDeviceInformation;

Result USBDeviceIO_InitDeviceHandling();
Result USBDeviceIO_RegisterVIDPID(uint16_t vid, uint16_t pid, const DeviceMethods* methods);
Result USBDeviceIO_UnRegisterVIDPID(uint16_t vid, uint16_t pid);
// The first ready device with this serial number, opened (an open one is handed out as it is);
// none when there is none, or when its Open method failed (which tore it down).
USBDeviceInformation* USBDeviceIO_OpenBySerialNumber(const char* serialNumber);
// Takes every ready device out of the ready list and matches every present device again, so
// that the devices that a registration still serves come back through a fresh inspection. A
// device that is open is closed first (its pipes and their handles released, as FT_Close would),
// so that the next FT_OpenEx opens it afresh. ResultNotSetUp before set-up.
Result USBDeviceIO_ClearRegister();

// How opening a listed device went, for the full D2XX profile's statuses.
enum class OpenOutcome { Opened, AlreadyOpen, NotFound, Failed };
// Whether a listed device is the one the host names.
typedef bool (*DeviceMatch)(USBDeviceInformation* record, const void* key);
// Opens the first listed device that match accepts. A device that is open already is not handed
// out again (AlreadyOpen): of several threads opening one device at once, exactly one opens it.
// Returns the record when it was opened (Opened, with its handle); otherwise none, and *outcome
// tells why (Failed also when its Open method failed, which tore it down). Both opens decide
// under the device's lock, so that a close on another thread cannot come in between.
USBDeviceInformation* USBDeviceIO_OpenExclusive(DeviceMatch match, const void* key, OpenOutcome* outcome);

// Waits until no present device is on its way back from the port cycle that its first inspection
// asked for (inspecting, acquiring, re-enumerating, or ready but not yet in the ready list), at
// most perDeviceMs for each device on its way back (the most seen at once): a bus brings its
// devices back one after another.
void USBDeviceIO_AwaitPortCycles(uint32_t perDeviceMs);
