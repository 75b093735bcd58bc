// SPDX-License-Identifier: MIT
// Event delivery of the simulated bus in the device host: each plug event becomes a child of the
// driver's bus (MirelDrvPlug) or its removal (MirelDrvUnplug), in the order of the events. The
// system then announces the interface's arrival or removal to every process.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "control_device.h"
#include "device_host.h"
#include "sim/sim_events.h"

using namespace mirelsim;

namespace {

struct PlugEvent {
  BusEvent kind;
  std::u16string path;
};

// The mutex is taken inside the bus lock, never the other way round; nothing is called while it
// is held.
struct HostEvents {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool delivering = false;
  std::deque<PlugEvent> queue;
  uint64_t posted = 0;     // events kept so far
  uint64_t delivered = 0;  // of them, those the driver has had
  std::condition_variable deliveredMore;
  std::atomic<uint64_t> activity{0};
  HANDLE control = INVALID_HANDLE_VALUE;
};

HostEvents& Events() {
  static HostEvents* events = new HostEvents;  // never destroyed: its thread runs until the end
  return *events;
}

// The bus names its devices \\?\usb#vid_xxxx&pid_xxxx#simNNNN#{class} (mirelsim.h).
bool ChildOf(const std::u16string& path, MirelDrvChild* child) {
  const std::wstring text(path.begin(), path.end());
  unsigned vid = 0, pid = 0, device = 0;
  if (std::swscanf(text.c_str(), L"\\\\?\\usb#vid_%4x&pid_%4x#sim%u#", &vid, &pid, &device) != 3) return false;
  *child = MirelDrvChild{device, static_cast<unsigned short>(vid), static_cast<unsigned short>(pid)};
  return true;
}

void Deliver(HANDLE control, const PlugEvent& event) {
  MirelDrvChild child{};
  if (!ChildOf(event.path, &child)) return;
  // A refusal (a second plug, an unplug of a child that is gone) changes nothing.
  AskDriver(control, event.kind == BusEvent::Arrival ? MirelDrvPlug : MirelDrvUnplug, &child, sizeof child);
}

void Run(HostEvents& events) {
  std::unique_lock<std::mutex> lock(events.mutex);
  for (;;) {
    events.changed.wait(lock, [&] { return !events.queue.empty(); });
    PlugEvent event = std::move(events.queue.front());
    events.queue.pop_front();
    events.delivering = true;
    lock.unlock();
    Deliver(events.control, event);
    lock.lock();
    events.delivering = false;
    ++events.delivered;
    events.deliveredMore.notify_all();
    ++events.activity;
  }
}

}  // namespace

namespace mirelsim {

void SimEvents_Post(BusEvent kind, const std::u16string& path) {
  HostEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  if (!events.started) return;
  events.queue.push_back(PlugEvent{kind, path});
  ++events.posted;
  ++events.activity;
  events.changed.notify_all();
}

void SimEvents_Start() {
  HostEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  events.started = true;
}

bool SimEvents_Idle() {
  HostEvents& events = Events();
  std::lock_guard<std::mutex> lock(events.mutex);
  return events.queue.empty() && !events.delivering;
}

uint64_t SimEvents_Activity() { return Events().activity.load(); }

}  // namespace mirelsim

bool HostEvents_AwaitDelivered(uint32_t timeoutMs) {
  HostEvents& events = Events();
  std::unique_lock<std::mutex> lock(events.mutex);
  const uint64_t upTo = events.posted;
  return events.deliveredMore.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return events.delivered >= upTo; });
}

bool HostEvents_Start() {
  HostEvents& events = Events();
  events.control = OpenControlDevice();
  if (events.control == INVALID_HANDLE_VALUE) return false;
  SimEvents_Start();
  std::thread([&events] { Run(events); }).detach();
  return true;
}
