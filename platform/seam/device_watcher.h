// SPDX-License-Identifier: MIT
// The device watcher: listing the interfaces of a device interface class that are present, and
// the arrival and removal events of that class, delivered on the detection thread. Backends:
// platform/win32 (driver/device_listing.cpp: SetupAPI; notification/: the notification window,
// for both DLLs), platform/libusb (usb_watcher.cpp) and platform/sim (sim_listing.cpp and, in the
// Linux library, sim_watcher.cpp). libusb and sim know one class only, the Mirel devices'
// (MIREL_INTERFACE_CLASS_INIT): any other class lists no device and brings no event.
#pragma once
#include "seam/types.h"

// ---- Listing -------------------------------------------------------------------------------
// The set of present devices that have an interface of the class, in the platform's order, as
// they were when the set was opened. Any thread.
struct SysDeviceSet;
// Null (last error set) when the set cannot be had; a null class gives SYS_ERROR_INVALID_PARAMETER.
// Changes after the listing come as events: libusb keeps those after the first listing, sim
// those after the first listing or subscription, for delivery once the loop runs; Windows
// delivers the system's notifications from the subscription on.
SysDeviceSet* Sys_DeviceSetOpen(const Guid* interfaceClass);
// The interface path of the device at index (0, 1, ...): its first interface of the class.
// Returns 1 and stores a new text in *path (free it with Sys_DevicePathFree); 0 when that
// device has no such interface or its path cannot be read (skip it and go on); -1 past the end,
// and for a null set or path.
int Sys_DeviceSetPath(SysDeviceSet* set, uint32_t index, WideChar** path);
void Sys_DevicePathFree(WideChar* path);  // null is ignored
void Sys_DeviceSetClose(SysDeviceSet* set);  // null is ignored

// ---- Events --------------------------------------------------------------------------------
// The receiver of the events. All are called on the thread that runs Sys_WatcherRun, one at a
// time, with no lock of the backend held: the receiver may call any operation of the seam.
// Arrivals and removals come in the order of the changes; the path (zero-terminated) and the GUID
// are valid only during the call. An arrival may name a path that a listing already gave, and a
// removal a path that was never reported (the core ignores both).
struct SysDeviceEvents {
  void (*arrived)(const WideChar* path, const Guid* interfaceClass);
  void (*removed)(const WideChar* path);  // the removal is complete
  // Optional: called once, as soon as the loop runs, so that from then on every change is
  // delivered (Windows: the loop has dispatched a message it posted itself before its first
  // wait). Events kept from before may come before it.
  void (*running)();
};
// Subscribes the receiver to the arrivals and removals of interfaces of the class; called on the
// detection thread before Sys_WatcherRun (on Windows the notification window belongs to that
// thread), and again by the thread that replaces one whose loop ended. False (last error set)
// when the subscription fails; missing arguments give SYS_ERROR_INVALID_PARAMETER. Returns at
// once.
bool Sys_WatcherSubscribe(const Guid* interfaceClass, const SysDeviceEvents* events);
// Runs the event loop on the calling thread, blocking it, tells the subscribed receiver that it
// runs and delivers each event to it. Returns 0 when the loop is told to quit (Windows: WM_QUIT;
// sim: MirelSim_StopWatcher), or a non-zero value on an error (last error set; sim and Windows:
// also when nothing was subscribed). libusb's loop never returns. A backend without device
// notifications may let it block without end: the core then finds devices by listing only.
int Sys_WatcherRun();
