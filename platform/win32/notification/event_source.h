// SPDX-License-Identifier: MIT
// The notification window's own seam, private to the Windows backend: what the window asks of
// the library's own source of device events, and how such a source posts its events. Not part of
// platform/seam: the core never sees it.
//
// The system sends its device-interface notifications to the window. A library may have a source
// of its own besides (MirelUsb-sim.dll: the simulated bus), which posts its device changes to the
// window instead, as PostedDeviceChange messages. notification/notification_window.cpp calls the
// EventSource_ functions, all three on the detection thread; each library links exactly one
// implementation of them:
//   notification/system_event_source.cpp   MirelUsb.dll: no source of its own, nothing posted
//   sim/sim_watcher.cpp                    MirelUsb-sim.dll: the simulated bus's plug events
#pragma once
#include "win32/win32_system.h"

// A device change posted to the window: the word parameter and the broadcast record of
// WM_DEVICECHANGE, handled exactly as that message. WM_DEVICECHANGE itself cannot be posted with
// an arrival or a removal: the system refuses to post a message whose record is a pointer
// (ERROR_MESSAGE_SYNC_ONLY).
const UINT PostedDeviceChange = WM_APP + WM_DEVICECHANGE;

// Asked before each subscription: false refuses it, with the last error set.
bool EventSource_Subscribing();
// The window exists and the notifications are registered: events may be posted to it now.
void EventSource_WindowReady(HWND window);
// The loop has dispatched a message posted to the window: whatever the poster allocated for it
// may be released.
void EventSource_Dispatched(const MSG& message);
