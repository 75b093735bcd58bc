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
USBDeviceInformation* USBDeviceIO_OpenBySerialNumber(const char* serialNumber);
// Takes every ready device out of the ready list and matches every present device again, so
// that the devices that a registration still serves come back through a fresh inspection. A
// device that is open is closed first (its pipes and their handles released, as FT_Close would),
// so that the next FT_OpenEx opens it afresh. ResultNotSetUp before set-up.
Result USBDeviceIO_ClearRegister();
