// SPDX-License-Identifier: MIT
// Enumeration and hot-plug detection: the devices present at set-up are reported as arrivals,
// and afterwards a detection thread receives the arrivals and removals of the device interface
// class from the platform's device watcher and drives the lifecycle of the affected records.
#pragma once
#include <cstdint>
#include "runtime/results.h"
#include "seam/types.h"

// The device interface class of the Mirel devices.
extern const Guid MirelInterfaceClass;

// The detection thread's course: started, watching once its subscription to device events is
// made and its event loop runs (from then on every device change reaches it), failed when the
// subscription was refused, ended when its event loop returned. A thread that failed or ended is
// replaced by the next set-up.
enum class Detection { None, Starting, Watching, Failed, Ended };
Detection USBDeviceIO_DetectionGet();
// Waits while the detection thread is still subscribing and starting its loop; ResultOk when it
// watches, ResultNotSetUp when it failed, ended or was never started. Call it without the module
// lock, which the subscription takes.
Result USBDeviceIO_AwaitDetection();

// ResultNotSetUp when the listing of present devices cannot be had; else the last arrival's result.
Result USBDeviceIO_GetAllUSBDevices();
Result USBDeviceIO_DeviceArrived(const char* path, const Guid* interfaceClass);
void USBDeviceIO_DeviceRemoved(const char* path);
Result USBDeviceIO_RegisterUSBDeviceNotification();
// Starts a detection thread when none is starting or watching (a failed or ended one is
// replaced); ResultRefused when the thread cannot start.
Result USBDeviceIO_CreateDetectionThread();
uint32_t USBDeviceIO_DetectionThreadHandler(void* unused);
