// SPDX-License-Identifier: MIT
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
// One line per operation: whether every backend must give it its full meaning ("required"), or
// may give the empty answer that follows "optional:", and what the core does then. The header
// of each group gives the contracts: inputs, outputs, results and last errors, threads, blocking.
//
// kernel.h, kernel services: posix/ (Linux libraries), win32/kernel/ (both DLLs)
//   Sys_MutexCreate         required
//   Sys_MutexClose          required
//   Sys_MutexWait           required  abandonment counts as acquired: the object lock takes over
//                                     the lock of a holder that ended
//   Sys_MutexRelease        required
//   Sys_ThreadStart         required
//   Sys_ThreadRelease       required
//   Sys_ThreadCurrentId     required
//   Sys_Sleep               required
//   Sys_EventCreate         required
//   Sys_EventClose          required
//   Sys_EventSet            required
//   Sys_EventWait           required
//   Sys_TimerCreate         required  the write gap's timer
//   Sys_TimerClose          required
//   Sys_TimerSet            required
//   Sys_TimerWait           required
//   Sys_LastErrorGet        required
//   Sys_LastErrorSet        required
//   Sys_MessageTextNew      optional: null; the error report then has no text after the code
//   Sys_MessageTextFree     required  (of what Sys_MessageTextNew gave)
//   Sys_MessageBox          optional: show the text elsewhere and return at once (posix: a line
//                                     on standard error); the core goes on after it returns
//   Sys_TickMs              required
//   Sys_CTimeText           required
//   Sys_FileAppend          required  it may fail: the trace entry is then lost
//   Sys_NarrowToWide        required
//   Sys_WideToNarrow        required
//   Sys_EnvironmentRead     optional: false (not set); the D2XX profile is then the default one
//   Sys_DefaultD2xxProfile  required  "full" (posix) or "classic" (win32)
//   Sys_HostEventSignal     required  FT_SetEventNotification's events, the end of an overlapped
//                                     FT_W32_ operation
//   Sys_HostEventReset      required  the start of an overlapped FT_W32_ operation
//
// driver_port.h, the driver port: win32/driver/ (MirelUsb.dll), libusb/ (libmirelusb.so),
// sim/ (both simulated-bus libraries)
//   Sys_DriverOpen          required
//   Sys_DriverControl       required  every code of driver_ioctl.h
//   Sys_DriverRead          required
//   Sys_DriverWrite         required
//   Sys_DriverCancel        required  the core cancels before every close and every tear-down
//   Sys_DriverClose         required
//   Sys_DriverLocationId    optional: 0; the device list then shows LocId 0
//
// device_watcher.h, the listing: win32/driver/device_listing.cpp, libusb/usb_watcher.cpp,
// sim/sim_listing.cpp
//   Sys_DeviceSetOpen       required  null fails the set-up, which is tried again at the next call
//   Sys_DeviceSetPath       required
//   Sys_DevicePathFree      required
//   Sys_DeviceSetClose      required
//
// device_watcher.h, the events: win32/notification/ (both DLLs), libusb/usb_watcher.cpp,
// sim/sim_watcher.cpp (libmirelusb-sim.so)
//   Sys_WatcherSubscribe    required  false fails the set-up, which is tried again at the next call
//   Sys_WatcherRun          optional: a backend without device notifications subscribes and
//                                     lets Sys_WatcherRun block for ever (libusb where libusb has
//                                     no hot-plug or cannot be initialised); the core then finds
//                                     devices by its listings only (the set-up's, FT_Rescan's)
//
// driver_ioctl.h is the contract of Sys_DriverControl: the control codes and packed records that
// the core builds, with the shape of each request. driver_rules.h is the backends' side of it:
// the rule table through which a backend that interprets the codes (libusb, sim) answers them;
// the core never includes it. types.h holds the types, wait outcomes and error codes of them all.
//
// ---- Seams inside a backend -------------------------------------------------------------------
// Inside a backend, files meet through functions of the backend's own, some of them picked at
// link time too. Each such seam is private to its backend, in a header of its folder that names
// the files meeting there; the core never sees them:
//   platform/sim/sim_events.h                    SimEvents_*: the simulated bus hands its plug
//                                                events to the delivery of its library
//   platform/sim/model/model_control.h           ModelControl_WithModel: each front of the device
//                                                model gives the control entries they share
//                                                their way to a device's model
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
// - Blocking: an operation does not wait for another thread, the device or the user unless its
//   contract says that it does.
// - Lifetime: what the core creates it closes (mutexes, events, timers, handles, device sets);
//   a backend's own state (its bus, its tables, its watcher) lives until the process ends, since
//   threads blocked in it may outlive main.
#pragma once
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "seam/kernel.h"
#include "seam/types.h"
