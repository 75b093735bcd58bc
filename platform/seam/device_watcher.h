// The device watcher: listing the interfaces of a device interface class that are present, and
// the arrival and removal events of that class, delivered on the detection thread.
#pragma once
#include "seam/types.h"

// ---- Listing -------------------------------------------------------------------------------
// The set of present devices that have an interface of the class, in the platform's order.
struct SysDeviceSet;
// Null when the set cannot be had.
SysDeviceSet* Sys_DeviceSetOpen(const Guid* interfaceClass);
// The interface path of the device at index (0, 1, ...): its first interface of the class.
// Returns 1 and stores a new text in *path (free it with Sys_DevicePathFree); 0 when that
// device has no such interface or its path cannot be read (skip it and go on); -1 past the end.
int Sys_DeviceSetPath(SysDeviceSet* set, uint32_t index, WideChar** path);
void Sys_DevicePathFree(WideChar* path);
void Sys_DeviceSetClose(SysDeviceSet* set);

// ---- Events --------------------------------------------------------------------------------
// The receiver of the events. Both are called on the thread that runs Sys_WatcherRun, one event
// at a time; the path (zero-terminated) and the GUID are valid only during the call.
struct SysDeviceEvents {
  void (*arrived)(const WideChar* path, const Guid* interfaceClass);
  void (*removed)(const WideChar* path);  // the removal is complete
};
// Subscribes the receiver to the arrivals and removals of interfaces of the class; called on the
// detection thread before Sys_WatcherRun. False (last error set) when the subscription fails.
bool Sys_WatcherSubscribe(const Guid* interfaceClass, const SysDeviceEvents* events);
// Runs the event loop on the calling thread and delivers each event to the subscribed receiver.
// Returns 0 when the loop is told to quit, or a non-zero value on an error (last error set).
int Sys_WatcherRun();
