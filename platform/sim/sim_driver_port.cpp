// SPDX-License-Identifier: MIT
// The driver port over the simulated bus: opening interface paths, pipe transfers, cancel and
// close. The control requests are answered in sim_control.cpp.
#include <algorithm>
#include <cstring>
#include <functional>

#include "seam/driver_port.h"
#include "seam/driver_rules.h"
#include "sim/sim_bus.h"

using namespace mirelsim;

namespace {

void Report(uint32_t* count, uint32_t value) {
  if (count) *count = value;
}

// Counts a transfer as waiting on its pipe for as long as it lives.
class PendingTransfer {
 public:
  explicit PendingTransfer(uint32_t* pending) : pending_(pending) { ++*pending_; }
  ~PendingTransfer() { --*pending_; }
  PendingTransfer(const PendingTransfer&) = delete;
  PendingTransfer& operator=(const PendingTransfer&) = delete;

 private:
  uint32_t* pending_;
};

// An IN transfer waiting on its device for as long as it lives: the device hands it packets as
// they fill (DeviceModel::InTransferWaits). The device's lock is held throughout.
class WaitingIn {
 public:
  WaitingIn(const SimHandle& handle, uint32_t size)
      : model_(handle.device->model), endpoint_(handle.endpoint), size_(size),
        in_(handle.bound && (handle.endpoint & kEndpointDirectionIn) != 0) {
    if (in_) model_.InTransferWaits(endpoint_, size_, Clock::now());
  }
  ~WaitingIn() {
    if (in_) model_.InTransferEnds(endpoint_, size_, Clock::now());
  }
  WaitingIn(const WaitingIn&) = delete;
  WaitingIn& operator=(const WaitingIn&) = delete;

 private:
  DeviceModel& model_;
  uint8_t endpoint_;
  uint32_t size_;
  bool in_;
};

// Whether the device answers the transfer now; may set *wakeAt to be asked again at that time.
// It may act on the device as it goes (a paced write hands over the packets that fit).
using Ready = std::function<bool(DeviceModel&, uint8_t endpoint, Clock::time_point*)>;

// The handle and its device's lock, held; no handle (and no lock) for an unknown id, with the
// last error set. Stale handles are the caller's to refuse (SimBus::Current).
struct LockedHandle {
  std::shared_ptr<SimHandle> handle;
  std::unique_lock<std::mutex> lock;
};

LockedHandle LockHandle(SysHandle id) {
  std::shared_ptr<SimHandle> handle = SimBus::Get().FindHandle(id);
  if (!handle) return Fail(SYS_ERROR_INVALID_HANDLE, LockedHandle{});
  std::unique_lock<std::mutex> lock(handle->device->mutex);
  return LockedHandle{std::move(handle), std::move(lock)};
}

// Checks a transfer on a pipe handle and waits, with its device's lock, until ready() holds;
// ready may set *wakeAt to be asked again at that time. Returns the handle's device, or null with
// the last error set: the handle is not bound in that direction or lacks the access, the test
// injected a fault, or the wait was abandoned (cancelled or closed: aborted; device gone: not
// connected; the request timeout or the caller's own bound, waitMs when not 0, passed: timeout).
SimDevice* AwaitPipe(LockedHandle& locked, bool in, uint32_t access, uint32_t waitMs, const Ready& ready) {
  SimHandle* handle = locked.handle.get();
  if (!SimBus::Current(*handle)) return nullptr;
  SimDevice* device = handle->device;
  if (!handle->bound || ((handle->endpoint & 0x80) != 0) != in)
    return Fail<SimDevice*>(SYS_ERROR_INVALID_PARAMETER, nullptr);
  if (!(handle->access & access)) return Fail<SimDevice*>(SYS_ERROR_ACCESS_DENIED, nullptr);
  if (device->model.Endpoint(handle->endpoint).faults.Take()) return Fail<SimDevice*>(SYS_ERROR_GEN_FAILURE, nullptr);
  PendingTransfer pending(&device->pendingTransfers[handle->endpoint]);
  const uint32_t epoch = handle->cancelEpoch;
  // The driver's request timeout, as it was when the transfer began, ends a transfer that the
  // device does not answer in time (a stalled pipe, a silent device); 0 waits without end.
  const uint32_t timeoutMs = DriverRule_TransferWaitMs(device->parameters.timeoutMs, waitMs);
  const Clock::time_point deadline =
      timeoutMs != 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
  for (;;) {
    if (handle->closed || handle->cancelEpoch != epoch)
      return Fail<SimDevice*>(SYS_ERROR_OPERATION_ABORTED, nullptr);
    if (handle->generation != device->generation)
      return Fail<SimDevice*>(SYS_ERROR_DEVICE_NOT_CONNECTED, nullptr);
    Clock::time_point wakeAt = Clock::time_point::max();
    if (ready(device->model, handle->endpoint, &wakeAt)) return device;
    if (Clock::now() >= deadline) return Fail<SimDevice*>(SYS_ERROR_WAIT_TIMEOUT, nullptr);
    const Clock::time_point until = std::min(wakeAt, deadline);
    if (until == Clock::time_point::max())
      device->changed.wait(locked.lock);
    else
      device->changed.wait_until(locked.lock, until);
  }
}

}  // namespace

SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share) {
  if (!path) return Fail(SYS_ERROR_INVALID_PARAMETER, SYS_INVALID_HANDLE);
  SimBus& bus = SimBus::Get();
  SimDevice* device = bus.DeviceByPath(path);
  if (!device) return Fail(SYS_ERROR_FILE_NOT_FOUND, SYS_INVALID_HANDLE);
  std::lock_guard<std::mutex> lock(device->mutex);
  if (!device->plugged) return Fail(SYS_ERROR_FILE_NOT_FOUND, SYS_INVALID_HANDLE);
  if (!SimBus::SharingAllows(*device, share)) return Fail(SYS_ERROR_ACCESS_DENIED, SYS_INVALID_HANDLE);
  auto handle = std::make_shared<SimHandle>();
  handle->device = device;
  handle->generation = device->generation;
  handle->access = access;
  handle->share = share;
  device->handles.insert(handle.get());
  return bus.AddHandle(std::move(handle));
}

bool Sys_DriverRead(SysHandle id, void* buffer, uint32_t size, uint32_t waitMs, uint32_t* got) {
  Report(got, 0);
  if (!buffer && size) return Fail(SYS_ERROR_INVALID_PARAMETER);
  LockedHandle locked = LockHandle(id);
  if (!locked.handle) return false;
  const Clock::time_point start = Clock::now();
  const WaitingIn waiting(*locked.handle, size);
  auto ready = [start](DeviceModel& model, uint8_t endpoint, Clock::time_point* wakeAt) {
    return model.InReady(endpoint, start, Clock::now(), wakeAt);
  };
  SimDevice* device = AwaitPipe(locked, true, SYS_ACCESS_READ, waitMs, ready);
  if (!device) return false;
  // One read is one transfer: every packet the device has, until a short one; it stops waiting
  // once it has them.
  Report(got, device->model.FillIn(locked.handle->endpoint, static_cast<uint8_t*>(buffer), size, start, Clock::now()));
  SimBus::Wake(*device);  // a transmitter held by a full receive buffer may go on
  return true;
}

bool Sys_DriverWrite(SysHandle id, const void* bytes, uint32_t size, uint32_t* sent) {
  Report(sent, 0);
  if (!bytes && size) return Fail(SYS_ERROR_INVALID_PARAMETER);
  LockedHandle locked = LockHandle(id);
  if (!locked.handle) return false;
  // The device takes the transfer's packets as it has room for them (unpaced: all at once). A
  // wait that ends early (cancel, unplug) reports the bytes already taken.
  const auto* in = static_cast<const uint8_t*>(bytes);
  uint32_t taken = 0;
  auto ready = [&](DeviceModel& model, uint8_t endpoint, Clock::time_point* wakeAt) {
    const uint32_t total = std::min(size, model.writeLimit);
    const Clock::time_point now = Clock::now();
    while (model.OutReady(endpoint, now, wakeAt, total - taken)) {
      const uint32_t accepted = model.ReceiveOut(endpoint, in + taken, total - taken, now);
      taken += accepted;
      if (taken >= total || accepted == 0) return true;
      SimBus::Wake(*locked.handle->device);  // the rest waits for room: a paced loopback reader may go on now
    }
    return false;
  };
  SimDevice* device = AwaitPipe(locked, false, SYS_ACCESS_WRITE, 0, ready);
  Report(sent, taken);
  if (!device) return false;
  SimBus::Wake(*device);
  return true;
}

bool Sys_DriverCancel(SysHandle id) {
  LockedHandle locked = LockHandle(id);
  if (!locked.handle) return false;
  ++locked.handle->cancelEpoch;
  SimBus::Wake(*locked.handle->device);
  return true;
}

bool Sys_DriverClose(SysHandle id) {
  std::shared_ptr<SimHandle> handle = SimBus::Get().RemoveHandle(id);
  if (!handle) return Fail(SYS_ERROR_INVALID_HANDLE);
  // A transfer still waiting on the handle keeps its own reference and returns aborted.
  SimDevice* device = handle->device;
  std::lock_guard<std::mutex> lock(device->mutex);
  handle->closed = true;
  device->handles.erase(handle.get());
  SimBus::Wake(*device);
  return true;
}

uint32_t Sys_DriverLocationId(const WideChar* path) {
  if (!path) return 0;
  const SimDevice* device = SimBus::Get().DeviceByPath(path);
  return device ? static_cast<uint32_t>(device->id) : 0;
}
