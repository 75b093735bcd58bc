// SPDX-License-Identifier: MIT
// Event delivery of the device watcher over the simulated bus: a queue that the bus fills and
// Sys_WatcherRun empties on the detection thread, calling the receiver without any lock held.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "mirelsim.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "sim/sim_events.h"
#include "sim/sim_fault.h"

using namespace mirelsim;

namespace {

const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;

struct Event {
  BusEvent kind;
  std::u16string path;
};

struct Watcher {
  std::mutex mutex;  // taken last: nothing is called while it is held
  std::condition_variable changed;
  // Lets events into the queue, while subscribed lets Sys_WatcherRun begin. A listing sets only
  // this one, so events between listing and subscribing are kept.
  bool started = false;
  bool subscribed = false;
  bool stop = false;
  // Covers the time when an event has left the queue but its receiver has not returned; the empty
  // queue alone would look idle too early.
  bool delivering = false;
  Guid interfaceClass{};
  SysDeviceEvents receiver{};
  std::deque<Event> queue;
  FaultCounter subscribeFaults;
  // Atomic because SimEvents_Activity reads it without the mutex.
  std::atomic<uint64_t> activity{0};
};

Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;  // never destroyed: the detection thread outlives main
  return *watcher;
}

bool SameClass(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

namespace mirelsim {

void SimEvents_Post(BusEvent event, const std::u16string& path) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!w.started) return;
  w.queue.push_back(Event{event, path});
  ++w.activity;
  w.changed.notify_all();
}

void SimEvents_Start() {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.started = true;
}

bool SimEvents_Idle() {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.queue.empty() && !w.delivering;
}

uint64_t SimEvents_Activity() { return TheWatcher().activity.load(); }

}  // namespace mirelsim

bool Sys_WatcherSubscribe(const Guid* interfaceClass, const SysDeviceEvents* events) {
  if (!interfaceClass || !events || !events->arrived || !events->removed)
    return Fail(SYS_ERROR_INVALID_PARAMETER);
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.subscribeFaults.Take()) return Fail(SYS_ERROR_GEN_FAILURE);
  w.started = true;
  w.subscribed = true;
  w.interfaceClass = *interfaceClass;
  w.receiver = *events;
  return true;
}

int Sys_WatcherRun() {
  Watcher& w = TheWatcher();
  std::unique_lock<std::mutex> lock(w.mutex);
  if (!w.subscribed) return Fail(SYS_ERROR_INVALID_PARAMETER, 1);
  // Every event from the listing or the subscription on is kept in the queue: the loop runs.
  if (void (*running)() = w.receiver.running) {
    lock.unlock();
    running();
    lock.lock();
  }
  for (;;) {
    w.changed.wait(lock, [&w] { return w.stop || !w.queue.empty(); });
    if (w.stop) {
      w.stop = false;
      return 0;
    }
    Event event = std::move(w.queue.front());
    w.queue.pop_front();
    SysDeviceEvents receiver = w.receiver;
    bool wanted = SameClass(w.interfaceClass, kMirelClass);
    w.delivering = true;
    lock.unlock();
    if (wanted && event.kind == BusEvent::Arrival) receiver.arrived(event.path.c_str(), &kMirelClass);
    if (wanted && event.kind == BusEvent::Removal) receiver.removed(event.path.c_str());
    lock.lock();
    w.delivering = false;
    ++w.activity;
  }
}

void MirelSim_StopWatcher(void) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.stop = true;
  w.changed.notify_all();
}

void MirelSim_FailSubscribe(int times) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  // Sys_WatcherSubscribe uses this up after its argument check: 2 refuses the next two well-formed
  // calls, -1 all of them, and 0 ends the refusals.
  w.subscribeFaults.remaining = times;
}
