// SPDX-License-Identifier: MIT
#include "sim/sim_bus.h"

#include "sim/sim_events.h"

namespace mirelsim {
namespace {

// How long a device stays away when its port is cycled.
constexpr std::chrono::milliseconds kCycleAbsence(5);

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Longer than any path the bus gives out.
constexpr size_t kLongestPath = 128;

}  // namespace

SimBus& SimBus::Get() {
  // Deliberately never destroyed: the library's detection thread and blocked transfers may still
  // wait on it while the process exits.
  static SimBus* bus = new SimBus;
  return *bus;
}

SimDevice* SimBus::Add(uint16_t vid, uint16_t pid, const char* serial) {
  std::lock_guard<std::mutex> lock(mutex);
  const int id = static_cast<int>(devices_.size()) + 1;
  devices_.push_back(std::make_unique<SimDevice>(id, vid, pid, serial));
  SimDevice* device = devices_.back().get();
  std::u16string& key = *pathKeys_.emplace_back(std::make_unique<std::u16string>(device->path));
  for (char16_t& c : key) c = LowerAscii(c);
  byPath_.emplace(key, device);
  SimEvents_Post(BusEvent::Arrival, device->path);
  return device;
}

SimDevice* SimBus::Device(int id) {
  std::lock_guard<std::mutex> lock(mutex);
  if (id < 1 || static_cast<size_t>(id) > devices_.size()) return nullptr;
  return devices_[static_cast<size_t>(id) - 1].get();
}

// The path in lower case on the stack, looked up without a copy on the heap: the listing asks
// for every device's location.
SimDevice* SimBus::DeviceByPath(const WideChar* path) {
  char16_t key[kLongestPath];
  size_t length = 0;
  for (; path[length] != 0; ++length) {
    if (length == kLongestPath) return nullptr;
    key[length] = LowerAscii(path[length]);
  }
  std::lock_guard<std::mutex> lock(mutex);
  auto found = byPath_.find(std::u16string_view(key, length));
  return found != byPath_.end() ? found->second : nullptr;
}

SimBus::LockedDevice SimBus::LockDevice(int id) {
  SimDevice* device = Device(id);
  if (device == nullptr) return {};
  return LockedDevice{std::unique_lock<std::mutex>(device->mutex), device};
}

void SimBus::Leave(SimDevice* device) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    device->plugged = false;
    SimEvents_Post(BusEvent::Removal, device->path);
  }
  ++device->generation;
  Wake(*device);
}

void SimBus::Arrive(SimDevice* device) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    device->plugged = true;
    SimEvents_Post(BusEvent::Arrival, device->path);
  }
  device->ResetForArrival();
  Wake(*device);
}

bool SimBus::Unplug(SimDevice* device) {
  // The device already left when the cycle began, so calling off the return is the whole unplug:
  // no second removal is posted and the generation stays.
  if (device->returning) {
    device->returning = false;
    ++device->returnToken;
    return true;
  }
  if (!device->plugged) return false;
  Leave(device);
  return true;
}

bool SimBus::Plug(SimDevice* device) {
  if (device->plugged) return false;
  device->returning = false;
  ++device->returnToken;
  Arrive(device);
  return true;
}

void SimBus::CyclePort(SimDevice* device) {
  Leave(device);
  device->returning = true;
  const uint32_t token = ++device->returnToken;
  std::lock_guard<std::mutex> lock(mutex);
  returns_.emplace(Clock::now() + kCycleAbsence, Return{device, token});
  if (!returnThread_.joinable()) returnThread_ = std::thread([this] { RunReturns(); });
  returnsChanged_.notify_one();
}

bool SimBus::CycleUnderWay() {
  std::lock_guard<std::mutex> lock(mutex);
  return !returns_.empty() || returnsArriving_ != 0;
}

// A due return is taken from the list under the bus lock and carried out under its device's,
// which comes first: returnsArriving_ keeps the cycle under way meanwhile.
void SimBus::RunReturns() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (returns_.empty()) {
      returnsChanged_.wait(lock);
      continue;
    }
    auto next = returns_.begin();
    if (Clock::now() < next->first) {
      returnsChanged_.wait_until(lock, next->first);
      continue;
    }
    const Return due = next->second;
    returns_.erase(next);
    ++returnsArriving_;
    lock.unlock();
    {
      std::lock_guard<std::mutex> deviceLock(due.device->mutex);
      if (due.device->returning && due.device->returnToken == due.token) {
        due.device->returning = false;
        Arrive(due.device);
      }
    }
    lock.lock();
    --returnsArriving_;
  }
}

SysHandle SimBus::AddHandle(std::shared_ptr<SimHandle> handle) {
  std::lock_guard<std::shared_mutex> lock(handlesMutex_);
  const uintptr_t id = nextHandle_;
  nextHandle_ += 4;  // ids are never given out twice, so a closed handle stays unknown
  handles_.emplace(id, std::move(handle));
  return reinterpret_cast<SysHandle>(id);
}

std::shared_ptr<SimHandle> SimBus::FindHandle(SysHandle id) {
  std::shared_lock<std::shared_mutex> lock(handlesMutex_);
  auto found = handles_.find(reinterpret_cast<uintptr_t>(id));
  return found == handles_.end() ? nullptr : found->second;
}

std::shared_ptr<SimHandle> SimBus::RemoveHandle(SysHandle id) {
  std::lock_guard<std::shared_mutex> lock(handlesMutex_);
  auto found = handles_.find(reinterpret_cast<uintptr_t>(id));
  if (found == handles_.end()) return nullptr;
  std::shared_ptr<SimHandle> handle = std::move(found->second);
  handles_.erase(found);
  return handle;
}

bool SimBus::Current(const SimHandle& handle) {
  return handle.generation == handle.device->generation || Fail(SYS_ERROR_DEVICE_NOT_CONNECTED);
}

bool SimBus::SharingAllows(const SimDevice& device, uint32_t share) {
  for (const SimHandle* other : device.handles) {
    if (other->generation != device.generation) continue;
    if (share == 0 || other->share == 0) return false;
  }
  return true;
}

}  // namespace mirelsim
