// Enumeration and hot-plug detection: the devices present at set-up are reported as arrivals,
// and afterwards a detection thread receives the arrivals and removals of the device interface
// class from the platform's device watcher and drives the lifecycle of the affected records.
#pragma once
#include <cstdint>
#include "runtime/results.h"
#include "seam/types.h"

// The device interface class of the Mirel devices.
extern const Guid MirelInterfaceClass;

Result USBDeviceIO_GetAllUSBDevices();
Result USBDeviceIO_DeviceArrived(const char* path, const Guid* interfaceClass);
void USBDeviceIO_DeviceRemoved(const char* path);
Result USBDeviceIO_RegisterUSBDeviceNotification();
Result USBDeviceIO_CreateDetectionThread();
uint32_t USBDeviceIO_DetectionThreadHandler(void* unused);
