// The notification window of the detection thread (notification_window.cpp) and what it asks of
// the library's own source of device events.
//
// The system sends its device-interface notifications to the window. A library may have a
// source of its own besides (MirelUsb-sim.dll: the simulated bus), which posts its device
// changes to the window instead, as PostedDeviceChange messages. Each library links exactly one
// implementation of the EventSource_ functions: system_event_source.cpp (no source of its own)
// or sim/sim_watcher.cpp. All three are called on the detection thread.
#pragma once
#include "win32/win32_seam.h"

// The window class, and the title of the window.
extern const wchar_t NotificationWindowClass[];

// A device change posted to the window: the word parameter and the broadcast record of
// WM_DEVICECHANGE, handled exactly as that message. WM_DEVICECHANGE itself cannot be posted with
// an arrival or a removal: the system refuses to post a message whose record is a pointer
// (ERROR_MESSAGE_SYNC_ONLY).
const UINT PostedDeviceChange = WM_APP + WM_DEVICECHANGE;

// Every message of the window: arrivals and removal completions of device interfaces, sent by
// the system or posted, go to the subscribed receiver; every message is answered with 1, none
// gets default processing.
LRESULT CALLBACK USBDeviceIO_WindowProcedure(HWND window, UINT message, WPARAM event,
                                             LPARAM record);

// Asked before each subscription: false refuses it, with the last error set.
bool EventSource_Subscribing();
// The window exists and the notifications are registered: events may be posted to it now.
void EventSource_WindowReady(HWND window);
// The loop has dispatched a message posted to the window: whatever the poster allocated for it
// may be released.
void EventSource_Dispatched(const MSG& message);
