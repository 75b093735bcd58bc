// Enumeration at set-up and the detection thread that follows plug and unplug.
#include "usbio/hotplug.h"

#include <atomic>

#include "device/usb_device_information.h"
#include "runtime/access.h"
#include "runtime/class_support.h"
#include "runtime/definitions.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/kernel.h"
#include "usbio/lifecycle.h"
#include "usbio/registry.h"

// Used both for the enumeration at set-up and for the watcher's subscription, so both report
// devices of the same class.
const Guid MirelInterfaceClass = MIREL_INTERFACE_CLASS_INIT;

namespace {

// The detection thread, started once; and whether the notifications are registered (a second
// registration toggles it back off). Both change only under the module lock.
std::atomic<SysThread*> detectionThread{nullptr};
uint32_t detectionThreadId = 0;
bool notificationRegistered = false;

// Adapts the watcher's wide path to the narrow one that records are looked up by. The narrow text
// is freed right after the call, so nothing may hold on to that pointer.
void OnArrived(const WideChar* path, const Guid* interfaceClass) {
  char* narrow = Definitions_ToNarrow(path);
  USBDeviceIO_DeviceArrived(narrow, interfaceClass);
  Definitions_FreeText(narrow);
}

void OnRemoved(const WideChar* path) {
  char* narrow = Definitions_ToNarrow(path);
  USBDeviceIO_DeviceRemoved(narrow);
  Definitions_FreeText(narrow);
}

// Handed to the watcher by address, so it has static storage. The order is arrival, then removal.
const SysDeviceEvents kDeviceEvents = {OnArrived, OnRemoved};

}  // namespace

Result USBDeviceIO_GetAllUSBDevices() {
  if (PresentDeviceList.load() == nullptr) return ResultMissing;
  SysDeviceSet* set = Sys_DeviceSetOpen(&MirelInterfaceClass);
  if (set == nullptr) return ResultOk;
  Result last = ResultOk;
  // A negative answer ends the set, 0 skips just this index and a positive one brings a path. With
  // answers 1, 0, 1, -1 the devices at indexes 0 and 2 are reported.
  for (uint32_t index = 0;; ++index) {
    WideChar* path = nullptr;
    const int found = Sys_DeviceSetPath(set, index, &path);
    if (found < 0) break;
    if (found == 0) continue;
    char* narrow = Definitions_ToNarrow(path);
    Sys_DevicePathFree(path);
    Definitions_Trace(DEFINITIONS_HERE(), narrow, 6);
    // A device that is refused does not stop the enumeration; the function returns the result of
    // the last device reported.
    last = USBDeviceIO_DeviceArrived(narrow, &MirelInterfaceClass);
    Definitions_FreeText(narrow);
  }
  Sys_DeviceSetClose(set);
  return last;
}

Result USBDeviceIO_DeviceArrived(const char* path, const Guid* interfaceClass) {
  if (path == nullptr) return ResultMissing;
  // The path identifies a device: a known path reuses its record, so replugging does not create a
  // second one.
  if (USBDeviceInformation* known = USBDeviceInformation_FindByPath(PresentDeviceList.load(), path)) {
    // The state is read and changed under the record's lock, so no other step slips in between.
    ACCESS_GUARD(known);
    switch (USBDeviceInformation_DeviceStateGet(known)) {
      // An expected return goes straight to Inspecting, without passing through Arrived again.
      case DeviceState::Reenumerating: return USBDeviceIO_ChangeDeviceState(known, DeviceState::Inspecting);
      case DeviceState::Removed:
      case DeviceState::Found:  // taken back to a fresh arrival after a refused request
        // Reset before the state change, so that the new arrival does not start with retries used
        // up by an earlier one.
        USBDeviceIO_ArrivalRetriesReset(known);
        return USBDeviceIO_ChangeDeviceState(known, DeviceState::Arrived);
      default: return ResultMissing;  // already being handled
    }
  }
  ObjectHeader* header = USBDeviceInformation_Create();
  if (header == nullptr) return ResultMissing;
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  // The record needs its path and interface class before the state change, which starts the
  // lifecycle on it.
  USBDeviceInformation_Init(record, path, nullptr, nullptr);
  if (interfaceClass != nullptr) USBDeviceInformation_GUIDInterfaceSet(record, *interfaceClass);
  return USBDeviceIO_ChangeDeviceState(record, DeviceState::Arrived);
}

void USBDeviceIO_DeviceRemoved(const char* path) {
  if (path == nullptr) return;
  USBDeviceInformation* known = USBDeviceInformation_FindByPath(PresentDeviceList.load(), path);
  if (known == nullptr) return;
  // Held from reading the state to acting on it, as on arrival, so a removal and an arrival of the
  // same device cannot interleave.
  ACCESS_GUARD(known);
  // The state stays Reenumerating, which is how the next arrival on this path is recognised and
  // sent to Inspecting. Moving to Removed here would make it start over as a fresh arrival.
  if (USBDeviceInformation_DeviceStateGet(known) == DeviceState::Reenumerating) {
    // Expected back under the same path: only the handle goes.
    USBDeviceInformation_UsbHandleSet(known, nullptr);
  } else {
    USBDeviceIO_ChangeDeviceState(known, DeviceState::Removed);
  }
}

Result USBDeviceIO_RegisterUSBDeviceNotification() {
  MODULE_LOCK_GUARD();
  if (notificationRegistered) {
    notificationRegistered = false;
    return ResultMissing;
  }
  Result result = ResultOk;
  if (!Sys_WatcherSubscribe(&MirelInterfaceClass, &kDeviceEvents)) {
    Definitions_ShowLastError(DEFINITIONS_HERE());
    result = ResultRefused;
  }
  // Set only on success, so after a refused subscription the next call tries again.
  notificationRegistered = result == ResultOk;
  return result;
}

Result USBDeviceIO_CreateDetectionThread() {
  if (detectionThread.load() != nullptr) return ResultOk;
  // The new thread's first step takes this same lock, so it cannot get past registration until the
  // id and thread below are stored.
  MODULE_LOCK_GUARD();
  uint32_t id = 0;
  SysThread* thread = Sys_ThreadStart(USBDeviceIO_DetectionThreadHandler, nullptr, &id);
  // Nothing has been stored yet, so a later call can try to start the thread again.
  if (thread == nullptr) {
    Definitions_ShowLastError(DEFINITIONS_HERE());
    return ResultRefused;
  }
  detectionThreadId = id;
  detectionThread.store(thread);
  return ResultOk;
}

uint32_t USBDeviceIO_DetectionThreadHandler(void* /*unused*/) {
  // The subscription must succeed before the watcher runs; otherwise the thread ends at once. The
  // exit code is 0 in either case, so failures show only in the error reports.
  if (USBDeviceIO_RegisterUSBDeviceNotification() != ResultOk) return 0;
  if (Sys_WatcherRun() != 0) Definitions_ShowLastError(DEFINITIONS_HERE());
  return 0;
}
