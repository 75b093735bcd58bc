// SPDX-License-Identifier: MIT
// Enumeration and hot-plug detection: the devices present at set-up are reported as arrivals,
// and afterwards a detection thread receives the arrivals and removals of the device interface
// class from the platform's device watcher and drives the lifecycle of the affected records.
#pragma once
#include <cstdint>
#include "runtime/results.h"
#include "seam/types.h"

struct USBDeviceInformation;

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
// A call on an open device failed and wants to know whether the device has left (the platform
// reports a removal only a while after the device's requests and transfers fail). Under the
// record's lock, while the open the call began in (`session`) still stands: a device no longer
// open has left (the detection thread removed it, or a port cycle took it); one still open is
// asked for its configuration when `askDevice`, and when the driver answers that it is no longer
// connected the device is removed now, on the calling thread, as the detection thread would
// remove it, so that every call after this one finds it gone (the detection thread's own report
// then finds it Removed). True when the device left during that open; false while it is there,
// and when the open has ended by a close since.
bool USBDeviceIO_DepartureMet(USBDeviceInformation* record, uint32_t session, bool askDevice);
Result USBDeviceIO_RegisterUSBDeviceNotification();
// Starts a detection thread when none is starting or watching (a failed or ended one is
// replaced); ResultRefused when the thread cannot start.
Result USBDeviceIO_CreateDetectionThread();
uint32_t USBDeviceIO_DetectionThreadHandler(void* unused);
