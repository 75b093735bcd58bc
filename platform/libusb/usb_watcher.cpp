// SPDX-License-Identifier: MIT
// The device watcher over libusb: the listing of the USB devices present, and their arrivals and
// removals from libusb's hot-plug callbacks, queued on libusb's event thread and delivered on the
// detection thread (Sys_WatcherRun), one at a time and without any lock held.
//
// libusb changes its device list before it calls the hot-plug callbacks, so a callback may come
// for a change that a listing already showed. The watcher keeps the paths it has reported
// present and passes on only the events that change that set.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "libusb/usb_context.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/kernel.h"

using namespace mirelusb;

namespace {

const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;

struct Event {
  bool arrival;
  std::u16string path;
};

struct Watcher {
  std::mutex mutex;  // taken last: nothing is called while it is held
  std::condition_variable changed;
  bool listed = false;  // events count from the first listing on
  bool subscribed = false;
  SysDeviceEvents receiver{};
  std::set<std::u16string> present;  // path keys
  std::deque<Event> queue;

  void Post(bool arrival, const std::u16string& path) {
    queue.push_back(Event{arrival, path});
    changed.notify_all();
  }
};

Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;  // never destroyed: the detection thread outlives main
  return *watcher;
}

bool IsMirelClass(const Guid* interfaceClass) {
  return interfaceClass && std::memcmp(interfaceClass, &kMirelClass, sizeof kMirelClass) == 0;
}

}  // namespace

namespace mirelusb {

void Watcher_Arrived(const std::u16string& path) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.listed && w.present.insert(PathKey(path)).second) w.Post(true, path);
}

void Watcher_Removed(const std::u16string& path) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.listed && w.present.erase(PathKey(path)) != 0) w.Post(false, path);
}

void Watcher_Cycled(const std::u16string& path) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.Post(false, path);
  w.Post(true, path);
}

}  // namespace mirelusb

struct SysDeviceSet {
  std::vector<std::u16string> paths;
};

SysDeviceSet* Sys_DeviceSetOpen(const Guid* interfaceClass) {
  if (!interfaceClass) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* set = new SysDeviceSet;
  libusb_context* context = UsbContext();
  if (!IsMirelClass(interfaceClass) || !context) return set;  // no USB: no device
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  w.present.clear();
  for (ssize_t i = 0; i < count; ++i) {
    std::u16string path = InterfacePath(devices[i]);
    if (path.empty()) continue;
    w.present.insert(PathKey(path));
    set->paths.push_back(std::move(path));
  }
  if (count >= 0) libusb_free_device_list(devices, 1);
  w.listed = true;
  return set;
}

int Sys_DeviceSetPath(SysDeviceSet* set, uint32_t index, WideChar** path) {
  if (!set || !path || index >= set->paths.size()) return -1;
  const std::u16string& entry = set->paths[index];
  *path = new WideChar[entry.size() + 1];
  std::memcpy(*path, entry.c_str(), (entry.size() + 1) * sizeof(WideChar));
  return 1;
}

void Sys_DevicePathFree(WideChar* path) { delete[] path; }

void Sys_DeviceSetClose(SysDeviceSet* set) { delete set; }

bool Sys_WatcherSubscribe(const Guid* interfaceClass, const SysDeviceEvents* events) {
  if (!interfaceClass || !events || !events->arrived || !events->removed) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_PARAMETER);
    return false;
  }
  UsbContext();  // the hot-plug callback is registered with the context
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.subscribed = IsMirelClass(interfaceClass);  // other classes have no device here
  w.receiver = *events;
  return true;
}

int Sys_WatcherRun() {
  Watcher& w = TheWatcher();
  std::unique_lock<std::mutex> lock(w.mutex);
  // Every event from the first listing on is kept in the queue: the loop runs.
  if (void (*running)() = w.receiver.running) {
    lock.unlock();
    running();
    lock.lock();
  }
  // Sleeps until an event comes; on a machine without USB none ever does.
  for (;;) {
    w.changed.wait(lock, [&w] { return w.subscribed && !w.queue.empty(); });
    Event event = std::move(w.queue.front());
    w.queue.pop_front();
    const SysDeviceEvents receiver = w.receiver;
    lock.unlock();
    if (event.arrival)
      receiver.arrived(event.path.c_str(), &kMirelClass);
    else
      receiver.removed(event.path.c_str());
    lock.lock();
  }
}
