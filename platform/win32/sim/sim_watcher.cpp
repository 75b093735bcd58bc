// SPDX-License-Identifier: MIT
// Event delivery of the simulated bus in MirelUsb-sim.dll: every plug event is posted to the
// notification window as a device change (PostedDeviceChange, handled as WM_DEVICECHANGE) with a
// device-interface broadcast record like the one the system sends, so that the message loop and
// the window procedure run as they do for the system's notifications. Events that happen before
// the window exists wait for it.
#include <windows.h>

#include <dbt.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "mirelsim.h"
#include "win32/notification/event_source.h"
#include "seam/driver_ioctl.h"
#include "sim/sim_events.h"
#include "sim/sim_fault.h"

using namespace mirelsim;

namespace {

struct PlugEvent {
  BusEvent kind;
  std::u16string path;
};

// The mutex is taken inside the bus lock, never the other way round; while it is held nothing
// is called but PostMessageW, which only queues.
struct PostedEvents {
  std::mutex mutex;
  bool started = false;
  bool stopWanted = false;  // a stop asked for before the window existed
  HWND window = nullptr;
  std::deque<PlugEvent> waiting;  // until the window exists
  uint32_t undelivered = 0;       // waiting or posted, and not yet dispatched
  std::atomic<uint64_t> activity{0};
  FaultCounter subscribeFaults;
};

PostedEvents& Events() {
  static PostedEvents* events = new PostedEvents;  // never destroyed: the detection thread outlives main
  return *events;
}

// Posts the event with a record of its own, allocated here and released by EventSource_Dispatched
// once the window procedure has handled it.
bool Post(HWND window, const PlugEvent& event) {
  const size_t pathOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  const size_t size = pathOffset + (event.path.size() + 1) * sizeof(WideChar);
  auto* record = static_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(LocalAlloc(LPTR, size));
  if (record == nullptr) return false;
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  const Guid mirelClass = MIREL_INTERFACE_CLASS_INIT;
  std::memcpy(&record->dbcc_classguid, &mirelClass, sizeof mirelClass);
  // The zero-filled block terminates the path.
  std::memcpy(record->dbcc_name, event.path.data(), event.path.size() * sizeof(WideChar));
  const WPARAM code =
      event.kind == BusEvent::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  if (PostMessageW(window, PostedDeviceChange, code, reinterpret_cast<LPARAM>(record))) return true;
  LocalFree(record);
  return false;
}

// An event leaves the undelivered ones: dispatched, or lost because it could not be posted.
void Finished(PostedEvents& events) {
  --events.undelivered;
  ++events.activity;
}

}  // namespace

namespace mirelsim {

void SimEvents_Post(BusEvent kind, const std::u16string& path) {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  if (!events.started) return;
  ++events.undelivered;
  ++events.activity;
  if (events.window == nullptr) {
    events.waiting.push_back(PlugEvent{kind, path});
  } else if (!Post(events.window, PlugEvent{kind, path})) {
    Finished(events);
  }
}

void SimEvents_Start() {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  events.started = true;
}

bool SimEvents_Idle() {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  return events.undelivered == 0;
}

uint64_t SimEvents_Activity() { return Events().activity.load(); }

}  // namespace mirelsim

bool EventSource_Subscribing() {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  if (events.subscribeFaults.Take()) return Fail(SYS_ERROR_GEN_FAILURE);
  events.started = true;
  return true;
}

void EventSource_WindowReady(HWND window) {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  events.window = window;
  for (const PlugEvent& event : events.waiting) {
    if (!Post(window, event)) Finished(events);
  }
  events.waiting.clear();
  if (events.stopWanted) PostMessageW(window, WM_QUIT, 0, 0);
  events.stopWanted = false;
}

void EventSource_Dispatched(const MSG& message) {
  if (message.message != PostedDeviceChange) return;
  LocalFree(reinterpret_cast<HLOCAL>(message.lParam));
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  if (events.undelivered > 0) Finished(events);
}

void MirelSim_StopWatcher(void) {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  if (events.window == nullptr || !PostMessageW(events.window, WM_QUIT, 0, 0))
    events.stopWanted = true;
}

void MirelSim_FailSubscribe(int times) {
  PostedEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  events.subscribeFaults.remaining = times;
}
