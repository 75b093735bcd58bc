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
