// SPDX-License-Identifier: MIT
#include "sim/sim_bus.h"

#include "sim/sim_events.h"

namespace mirelsim {
namespace {

// How long a device stays away when its port is cycled.
constexpr std::chrono::milliseconds kCycleAbsence(5);

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SamePathIgnoringCase(const std::u16string& known, const WideChar* path) {
  size_t i = 0;
  for (; i < known.size(); ++i)
    if (path[i] == 0 || LowerAscii(path[i]) != LowerAscii(known[i])) return false;
  return path[i] == 0;
}

}  // namespace

SimBus& SimBus::Get() {
  // Deliberately never destroyed: the library's detection thread and blocked transfers may still
  // wait on it while the process exits.
  static SimBus* bus = new SimBus;
  return *bus;
}

SimDevice* SimBus::Add(uint16_t vid, uint16_t pid, const char* serial) {
  int id = static_cast<int>(devices_.size()) + 1;
  devices_.push_back(std::make_unique<SimDevice>(id, vid, pid, serial));
  SimDevice* device = devices_.back().get();
  SimEvents_Post(BusEvent::Arrival, device->path);
  return device;
}

SimDevice* SimBus::Device(int id) const {
  if (id < 1 || static_cast<size_t>(id) > devices_.size()) return nullptr;
  return devices_[static_cast<size_t>(id) - 1].get();
}

SimDevice* SimBus::DeviceByPath(const WideChar* path) const {
  for (const auto& device : devices_)
    if (SamePathIgnoringCase(device->path, path)) return device.get();
  return nullptr;
}

void SimBus::Leave(SimDevice* device) {
  device->plugged = false;
  ++device->generation;
  SimEvents_Post(BusEvent::Removal, device->path);
  changed.notify_all();
}

void SimBus::Arrive(SimDevice* device) {
  device->plugged = true;
  device->ResetForArrival();
  SimEvents_Post(BusEvent::Arrival, device->path);
  changed.notify_all();
}

bool SimBus::Unplug(SimDevice* device) {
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
  returns_.emplace(Clock::now() + kCycleAbsence, Return{device, ++device->returnToken});
  if (!returnThread_.joinable()) returnThread_ = std::thread([this] { RunReturns(); });
  returnsChanged_.notify_one();
  changed.notify_all();
}

bool SimBus::CycleUnderWay() const { return !returns_.empty(); }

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
    Return due = next->second;
    returns_.erase(next);
    if (due.device->returning && due.device->returnToken == due.token) {
      due.device->returning = false;
      Arrive(due.device);
    }
  }
}

SysHandle SimBus::AddHandle(std::shared_ptr<SimHandle> handle) {
  uintptr_t id = nextHandle_;
  nextHandle_ += 4;  // ids are never given out twice, so a closed handle stays unknown
  handles_.emplace(id, std::move(handle));
  return reinterpret_cast<SysHandle>(id);
}

std::shared_ptr<SimHandle> SimBus::FindHandle(SysHandle id) const {
  auto found = handles_.find(reinterpret_cast<uintptr_t>(id));
  return found == handles_.end() ? nullptr : found->second;
}

std::shared_ptr<SimHandle> SimBus::LiveHandle(SysHandle id) const {
  std::shared_ptr<SimHandle> handle = FindHandle(id);
  if (!handle) return Fail<std::shared_ptr<SimHandle>>(SYS_ERROR_INVALID_HANDLE, nullptr);
  if (handle->generation != handle->device->generation)
    return Fail<std::shared_ptr<SimHandle>>(SYS_ERROR_DEVICE_NOT_CONNECTED, nullptr);
  return handle;
}

std::shared_ptr<SimHandle> SimBus::RemoveHandle(SysHandle id) {
  auto found = handles_.find(reinterpret_cast<uintptr_t>(id));
  if (found == handles_.end()) return nullptr;
  std::shared_ptr<SimHandle> handle = std::move(found->second);
  handles_.erase(found);
  handle->closed = true;
  changed.notify_all();
  return handle;
}

uint32_t SimBus::OpenHandles(const SimDevice* device) const {
  uint32_t count = 0;
  for (const auto& entry : handles_) count += entry.second->device == device;
  return count;
}

bool SimBus::SharingAllows(const SimDevice* device, uint32_t share) const {
  for (const auto& entry : handles_) {
    const SimHandle& other = *entry.second;
    if (other.device != device || other.generation != device->generation) continue;
    if (share == 0 || other.share == 0) return false;
  }
  return true;
}

}  // namespace mirelsim
