// SPDX-License-Identifier: MIT
// The event a host hands to the library: in an OVERLAPPED of the Win32-style calls, or to
// FT_SetEventNotification. A Windows event (manual reset) on Windows, an EVENT_HANDLE elsewhere.
// Free of GoogleTest, for the host programs too.
#pragma once
#include <cstdint>

#include "ftd2xx.h"

class HostEvent {
 public:
  HostEvent();
  ~HostEvent();
  HostEvent(const HostEvent&) = delete;
  HostEvent& operator=(const HostEvent&) = delete;
  // What OVERLAPPED::hEvent takes.
  HANDLE Handle();
  void Set();
  // Whether it is signalled, looking only, or waiting at most timeoutMs.
  bool IsSet();
  bool WaitFor(uint32_t timeoutMs);

 private:
#if defined(_WIN32)
  HANDLE event_;
#else
  EVENT_HANDLE event_;
#endif
};

// An OVERLAPPED with its own event, zeroed as a host makes one.
struct HostOverlapped {
  HostOverlapped() : overlapped{} { overlapped.hEvent = event.Handle(); }
  HostEvent event;
  OVERLAPPED overlapped;
};
