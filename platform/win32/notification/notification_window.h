// SPDX-License-Identifier: MIT
// The notification window of the detection thread (notification_window.cpp): a hidden,
// message-only window that receives the device-interface notifications, sent by the system or
// posted by the library's own event source (event_source.h).
#pragma once
#include "win32/win32_system.h"

// The window class, and the title of the window.
extern const wchar_t NotificationWindowClass[];

// Every message of the window: arrivals and removal completions of device interfaces, sent by
// the system or posted (PostedDeviceChange), go to the subscribed receiver; every message is
// answered with 1, none gets default processing.
LRESULT CALLBACK USBDeviceIO_WindowProcedure(HWND window, UINT message, WPARAM event,
                                             LPARAM record);
