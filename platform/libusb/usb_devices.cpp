// SPDX-License-Identifier: MIT
#include "libusb/usb_devices.h"

#include "libusb/usb_context.h"
#include "seam/kernel.h"

namespace mirelusb {
int ClaimInterface(libusb_device_handle* handle) {
  // Makes the claim detach a kernel driver bound to the interface. The result is ignored, as not
  // every platform supports this; the claim's own result decides.
  libusb_set_auto_detach_kernel_driver(handle, 1);
  return libusb_claim_interface(handle, 0);
}

uint32_t SysErrorOf(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_ACCESS: return SYS_ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE: return SYS_ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_NOT_FOUND: return SYS_ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_TIMEOUT: return SYS_ERROR_WAIT_TIMEOUT;
    case LIBUSB_ERROR_NO_MEM: return SYS_ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_INVALID_PARAM: return SYS_ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_NOT_SUPPORTED: return SYS_ERROR_NOT_SUPPORTED;
    case LIBUSB_ERROR_INTERRUPTED: return SYS_ERROR_OPERATION_ABORTED;
    // Stalls (LIBUSB_ERROR_PIPE), I/O errors and a busy interface, among others, end here.
    default: return SYS_ERROR_GEN_FAILURE;
  }
}

bool FailWith(uint32_t error) {
  Sys_LastErrorSet(error);
  return false;
}

UsbDevice::~UsbDevice() {
  if (device) libusb_unref_device(device);
}

UsbDevices& UsbDevices::Get() {
  static UsbDevices* table = new UsbDevices;  // never destroyed: transfers may outlive main
  return *table;
}

// Under the table's lock.
std::shared_ptr<UsbDevice> UsbDevices::DeviceFor(libusb_device* found, const std::u16string& path) {
  std::shared_ptr<UsbDevice>& entry = devices_[PathKey(path)];
  // A device plugged in again under the same path is a new device; views of the old one stay
  // useless.
  if (!entry || entry->device != found) {
    entry = std::make_shared<UsbDevice>();
    entry->path = path;
    // The reference keeps libusb from reusing this address for another device, so comparing
    // pointers, here and in MarkGone, really tells devices apart.
    entry->device = libusb_ref_device(found);
  }
  return entry;
}

// Views of one device share a single libusb handle: the first open creates it, later ones only add
// a view.
SysHandle UsbDevices::Open(const WideChar* path, uint32_t access) {
  libusb_context* context = UsbContext();
  if (!path || !context) {
    Sys_LastErrorSet(path ? SYS_ERROR_FILE_NOT_FOUND : SYS_ERROR_INVALID_PARAMETER);
    return SYS_INVALID_HANDLE;
  }
  const std::u16string key = PathKey(path);
  // Held to the end, so two threads cannot both find the handle null and open the device twice.
  std::lock_guard<std::mutex> opening(openMutex_);
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device* found = nullptr;
  std::u16string foundPath;
  for (ssize_t i = 0; i < count && !found; ++i) {
    std::u16string candidate = InterfacePath(list[i]);
    if (!candidate.empty() && PathKey(candidate) == key) {
      found = list[i];
      foundPath = std::move(candidate);
    }
  }
  std::shared_ptr<UsbDevice> device;
  if (found) {
    std::lock_guard<std::mutex> table(mutex_);
    device = DeviceFor(found, foundPath);
  }
  // Drops the list's references too, so it must follow DeviceFor, which takes its own.
  if (count >= 0) libusb_free_device_list(list, 1);
  if (!device) {
    Sys_LastErrorSet(SYS_ERROR_FILE_NOT_FOUND);
    return SYS_INVALID_HANDLE;
  }
  std::unique_lock<std::mutex> lock(device->mutex);
  if (device->gone) {  // left since it was listed
    Sys_LastErrorSet(SYS_ERROR_FILE_NOT_FOUND);
    return SYS_INVALID_HANDLE;
  }
  if (!device->handle) {
    // Only this thread opens handles (openMutex_); the lock is not held while libusb works.
    const bool reclaim = device->acquired;
    lock.unlock();
    libusb_device_handle* handle = nullptr;
    int result = libusb_open(device->device, &handle);
    if (result == LIBUSB_SUCCESS && reclaim) ClaimInterface(handle);
    lock.lock();
    if (result != LIBUSB_SUCCESS) {
      // A device that vanishes during the open is reported like a path that was never there, not
      // as disconnected.
      Sys_LastErrorSet(result == LIBUSB_ERROR_NO_DEVICE ? uint32_t{SYS_ERROR_FILE_NOT_FOUND} : SysErrorOf(result));
      return SYS_INVALID_HANDLE;
    }
    device->handle = handle;
  }
  // Counted only once the handle exists, so the failure returns above have nothing to undo.
  ++device->views;
  auto view = std::make_shared<UsbView>();
  view->device = device;
  view->access = access;
  // Released before the table's lock is taken: no function here holds both, so they cannot
  // deadlock.
  lock.unlock();
  std::lock_guard<std::mutex> table(mutex_);
  const uintptr_t id = nextId_;
  nextId_ += 4;  // ids are never given out twice, so a closed handle stays unknown
  views_.emplace(id, std::move(view));
  return reinterpret_cast<SysHandle>(id);
}

// The returned reference outlives a concurrent Close, so a caller still has to check the view with
// Live.
std::shared_ptr<UsbView> UsbDevices::Find(SysHandle id) {
  std::lock_guard<std::mutex> table(mutex_);
  auto found = views_.find(reinterpret_cast<uintptr_t>(id));
  if (found == views_.end()) {
    FailWith(SYS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

// Needs the device's mutex held, because Close and MarkGone set these flags under it.
bool UsbDevices::Live(const UsbView& view) {
  if (view.closed) return FailWith(SYS_ERROR_INVALID_HANDLE);  // closed since it was found
  if (view.device->gone || !view.device->handle) return FailWith(SYS_ERROR_DEVICE_NOT_CONNECTED);
  return true;
}

bool UsbDevices::Close(SysHandle id) {
  std::shared_ptr<UsbView> view;
  {
    std::lock_guard<std::mutex> table(mutex_);
    auto found = views_.find(reinterpret_cast<uintptr_t>(id));
    if (found == views_.end()) return FailWith(SYS_ERROR_INVALID_HANDLE);
    view = std::move(found->second);
    // Erased under the table's lock, so a second Close of the same id fails and the view is
    // uncounted only once.
    views_.erase(found);
  }
  UsbDevice& device = *view->device;
  std::unique_lock<std::mutex> lock(device.mutex);
  view->closed = true;
  // A transfer still waiting on the view keeps its own reference and returns aborted.
  for (libusb_transfer* transfer : view->inFlight) libusb_cancel_transfer(transfer);
  --device.views;
  LetGoIfUnused(lock, device);
  return true;
}

// Call with the device's mutex held and pair with EndUse. The count keeps the handle open while
// the caller works without the lock.
libusb_device_handle* UsbDevices::BeginUse(UsbDevice& device) {
  ++device.users;
  return device.handle;
}

// The lock may be released and retaken in here, so state read before the call can be stale
// afterwards.
void UsbDevices::EndUse(std::unique_lock<std::mutex>& lock, UsbDevice& device) {
  --device.users;
  LetGoIfUnused(lock, device);
}

void UsbDevices::LetGoIfUnused(std::unique_lock<std::mutex>& lock, UsbDevice& device) {
  // If Close drops views from 1 to 0 while users is 1, the handle stays open and the last EndUse
  // closes it.
  if (device.views != 0 || device.users != 0 || !device.handle) return;
  libusb_device_handle* handle = device.handle;
  // Cleared before unlocking, so no other thread picks up a handle that is being closed; an Open
  // meanwhile makes a new one.
  device.handle = nullptr;
  lock.unlock();
  libusb_close(handle);  // gives the claim up with the file; `acquired` stays for the next open
  lock.lock();
}

void UsbDevices::MarkGone(const std::u16string& path, libusb_device* device) {
  std::shared_ptr<UsbDevice> record;
  {
    std::lock_guard<std::mutex> table(mutex_);
    auto found = devices_.find(PathKey(path));
    // A late removal must not drop the record of a newer device that already took over the path.
    if (found == devices_.end() || found->second->device != device) return;
    record = std::move(found->second);
    devices_.erase(found);  // the views keep the record alive
  }
  std::lock_guard<std::mutex> lock(record->mutex);
  // Only the flag changes: Live now refuses the old views, and the handle closes once the last
  // view and user are gone.
  record->gone = true;
}

void Devices_Gone(const std::u16string& path, libusb_device* device) { UsbDevices::Get().MarkGone(path, device); }

}  // namespace mirelusb
