// The seam: everything the portable core asks of the platform, as one set of operations. The
// core (src/) reaches the operating system, the driver and the device notifications only through
// the headers of this folder; a backend (one folder under platform/) implements its part of the
// set as plain functions.
//
// ---- How a backend is chosen -----------------------------------------------------------------
// At link time. Each library links the core with exactly one implementation of every operation:
//
//   library              kernel services   driver port and listing   device events
//   libmirelusb.so       posix/            libusb/                   libusb/usb_watcher.cpp
//   libmirelusb-sim.so   posix/            sim/                      sim/sim_watcher.cpp
//   MirelUsb.dll         win32/kernel/     win32/driver/             win32/notification/
//   MirelUsb-sim.dll     win32/kernel/     sim/                      win32/notification/, fed by
//                                                                    win32/sim/sim_watcher.cpp
//
// No library ever holds two backends of one operation, so the operations are free functions
// (Sys_*), not a table of function pointers: nothing chooses at run time. The libraries link with
// every symbol resolved (-Wl,--no-undefined; a DLL cannot link otherwise), so an operation that a
// backend leaves out is a link error, never a crash. "Optional" below therefore means: the
// backend may define the operation with the answer given as its empty answer, and the core goes
// on as described.
//
// ---- The set ---------------------------------------------------------------------------------
// Operation                      Header            Need      Empty answer: what the core does then
// Sys_MutexCreate/Close          kernel.h          required
// Sys_MutexWait/Release          kernel.h          required  (abandonment counts as acquired: the
//                                                            object lock takes over the lock of a
//                                                            holder that ended)
// Sys_ThreadStart/Release        kernel.h          required
// Sys_ThreadCurrentId            kernel.h          required
// Sys_Sleep                      kernel.h          required
// Sys_EventCreate/Close/Set/Wait kernel.h          required
// Sys_TimerCreate/Close/Set/Wait kernel.h          required  (the write gap)
// Sys_LastErrorGet/Set           kernel.h          required
// Sys_MessageTextNew/Free        kernel.h          optional  null: the error report has no text
//                                                            after the code
// Sys_MessageBox                 kernel.h          optional  show the text elsewhere, return at once
//                                                            (posix: a line on standard error)
// Sys_TickMs                     kernel.h          required
// Sys_CTimeText                  kernel.h          required
// Sys_FileAppend                 kernel.h          required  (may fail: the trace entry is lost)
// Sys_NarrowToWide/WideToNarrow  kernel.h          required
// Sys_EnvironmentRead            kernel.h          optional  false: the classic D2XX profile
// Sys_HostEventSignal            kernel.h          required  (FT_SetEventNotification)
// Sys_DriverOpen                 driver_port.h     required
// Sys_DriverControl              driver_port.h     required  every code of driver_ioctl.h
// Sys_DriverRead/Write           driver_port.h     required
// Sys_DriverCancel/Close         driver_port.h     required
// Sys_DriverLocationId           driver_port.h     optional  0: LocId 0 in the device list
//                                                            (win32/driver)
// Sys_DeviceSetOpen/Path/Close   device_watcher.h  required
// Sys_DevicePathFree             device_watcher.h  required
// Sys_WatcherSubscribe           device_watcher.h  required  (a failure fails the set-up)
// Sys_WatcherRun                 device_watcher.h  optional  events: a backend that has none
//                                                            subscribes and lets Sys_WatcherRun
//                                                            block for ever; devices are then found
//                                                            by the listings only (set-up, FT_Rescan)
//                                                            (libusb where it has no hot-plug)
//
// driver_ioctl.h is the contract of Sys_DriverControl: the control codes and packed records that
// the core builds, with the shape of each request. driver_rules.h is the backends' side of it:
// the rule table through which a backend that interprets the codes (libusb, sim) answers them;
// the core never includes it. types.h holds the types, wait outcomes and error codes of them all.
//
// ---- Seams inside a backend -------------------------------------------------------------------
// Some backends are made of parts that a library picks at link time too. Those seams are the
// backend's own, in a header of its folder that names the files meeting there; the core never
// sees them:
//   platform/sim/sim_events.h                    SimEvents_*: the simulated bus hands its plug
//                                                events to the delivery of its library
//   platform/win32/notification/event_source.h   EventSource_*: the notification window and the
//                                                library's own source of events
//   platform/win32/kernel/timer_makers.h         TimerMakers_*: the two kinds of Windows timer,
//                                                replaceable by a test
//   platform/libusb/usb_context.h                the hot-plug callback's side of the watcher and
//                                                the handle table, and UsbInitShouldFail, which a
//                                                test links its own of
//
// ---- What holds for every operation ----------------------------------------------------------
// - Threads: every operation may be called from any thread, from several at once, unless its
//   header says otherwise (the device watcher's events belong to the detection thread).
// - Failure: an operation that fails says so in its result and sets the calling thread's last
//   error (Sys_LastErrorSet) to a code of Windows numbering (types.h). The core branches on the
//   results only; the codes go to the error report and the trace. The Windows backend sets the
//   system's own codes, which may be others than those named in types.h.
// - Blocking: an operation returns at once unless its contract says that it waits.
// - Lifetime: state that a backend keeps lives until the process ends (threads blocked in it may
//   outlive main); nothing of the seam is torn down.
#pragma once
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "seam/kernel.h"
#include "seam/types.h"
