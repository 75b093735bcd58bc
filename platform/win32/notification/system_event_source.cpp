// SPDX-License-Identifier: MIT
// MirelUsb.dll has no event source of its own: every device event is the system's notification,
// sent to the window, and nothing is ever posted to it.
#include "win32/notification/event_source.h"

bool EventSource_Subscribing() {
  return true;
}

void EventSource_WindowReady(HWND) {}

void EventSource_Dispatched(const MSG&) {}
