// SPDX-License-Identifier: MIT
// Enumeration at set-up and the detection thread that follows plug and unplug.
#include "management/hotplug.h"

#include <atomic>

#include "containers/list.h"
#include "device/usb_device_information.h"
#include "runtime/access.h"
#include "runtime/class_support.h"
#include "runtime/definitions.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/kernel.h"
#include "management/lifecycle.h"
#include "management/registry.h"
#include "usbio/driver_control.h"

const Guid MirelInterfaceClass = MIREL_INTERFACE_CLASS_INIT;

namespace {

constexpr int32_t kTraceEnumeration = 6;

// The detection thread and its course; and whether the notifications are registered (a second
// registration toggles it back off). The thread is replaced and the flag changed only under the
// module lock.
SysThread* detectionThread GUARDED_BY(ModuleLock()) = nullptr;
uint32_t detectionThreadId GUARDED_BY(ModuleLock()) = 0;
std::atomic<Detection> detection{Detection::None};
bool notificationRegistered GUARDED_BY(ModuleLock()) = false;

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

// Once the loop runs, every device change reaches the detection thread: the set-up may list.
void OnRunning() { detection.store(Detection::Watching); }

const SysDeviceEvents kDeviceEvents = {OnArrived, OnRemoved, OnRunning};

// The arrival of a path that no record has: a new record joins the present list and arrives
// (*result: the arrival's). False when another thread made a record for the path first: the
// arrival is that one's.
bool ArriveAsNew(const char* path, const Guid* interfaceClass, Result* result) {
  ObjectHeader* header = USBDeviceInformation_Create();
  if (header == nullptr) {
    *result = ResultMissing;
    return true;
  }
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  USBDeviceInformation_Init(record, path, nullptr, nullptr);
  if (interfaceClass != nullptr) USBDeviceInformation_GUIDInterfaceSet(record, *interfaceClass);
  {
    // The record joins the present list under its own lock, so that nothing acts on it before
    // its arrival has run; the list, which takes a path once, tells whether another thread
    // (the listing and the detection thread) made one for the path first.
    ACCESS_GUARD(record);
    if (Registry_AddPresent(header) == ResultOk) {
      *result = USBDeviceIO_ChangeDeviceState(record, DeviceState::Arrived);
      return true;
    }
  }
  Access_DestroyObject(header);
  return false;
}

}  // namespace

Detection USBDeviceIO_DetectionGet() { return detection.load(); }

Result USBDeviceIO_AwaitDetection() {
  // The thread's first acts are the subscription and the start of its loop; they take moments.
  while (detection.load() == Detection::Starting) Sys_Sleep(1);
  return detection.load() == Detection::Watching ? ResultOk : ResultNotSetUp;
}

Result USBDeviceIO_GetAllUSBDevices() {
  if (PresentDeviceList.load() == nullptr) return ResultMissing;
  SysDeviceSet* set = Sys_DeviceSetOpen(&MirelInterfaceClass);
  if (set == nullptr) {
    Definitions_ShowLastError(DEFINITIONS_HERE());
    return ResultNotSetUp;
  }
  Result last = ResultOk;
  for (uint32_t index = 0;; ++index) {
    WideChar* path = nullptr;
    const int found = Sys_DeviceSetPath(set, index, &path);
    if (found < 0) break;
    if (found == 0) continue;
    char* narrow = Definitions_ToNarrow(path);
    Sys_DevicePathFree(path);
    // The listing runs while the detection thread watches: a device that it knows already, or
    // that it reports while the listing reaches the device, is its to handle.
    if (USBDeviceInformation_FindByPath(PresentDeviceList.load(), narrow) == nullptr) {
      Definitions_Trace(DEFINITIONS_HERE(), narrow, kTraceEnumeration);
      Result arrived = ResultOk;
      if (ArriveAsNew(narrow, &MirelInterfaceClass, &arrived)) last = arrived;
    }
    Definitions_FreeText(narrow);
  }
  Sys_DeviceSetClose(set);
  return last;
}

Result USBDeviceIO_DeviceArrived(const char* path, const Guid* interfaceClass) {
  if (path == nullptr) return ResultMissing;
  USBDeviceInformation* known = USBDeviceInformation_FindByPath(PresentDeviceList.load(), path);
  if (known == nullptr) {
    Result arrived = ResultOk;
    if (ArriveAsNew(path, interfaceClass, &arrived)) return arrived;
    known = USBDeviceInformation_FindByPath(PresentDeviceList.load(), path);
    if (known == nullptr) return ResultMissing;
  }
  // The state is read and changed under the record's lock, so no other step slips in between.
  ACCESS_GUARD(known);
  switch (USBDeviceInformation_DeviceStateGet(known)) {
    case DeviceState::Reenumerating: return USBDeviceIO_ChangeDeviceState(known, DeviceState::Inspecting);
    case DeviceState::Removed:
    case DeviceState::Found:  // taken back to a fresh arrival after a refused request
      USBDeviceIO_ArrivalRetriesReset(known);
      return USBDeviceIO_ChangeDeviceState(known, DeviceState::Arrived);
    default: return ResultMissing;  // already being handled
  }
}

void USBDeviceIO_DeviceRemoved(const char* path) {
  if (path == nullptr) return;
  USBDeviceInformation* known = USBDeviceInformation_FindByPath(PresentDeviceList.load(), path);
  if (known == nullptr) return;
  ACCESS_GUARD(known);
  if (USBDeviceInformation_DeviceStateGet(known) == DeviceState::Reenumerating) {
    // Expected back under the same path: only the handle goes.
    USBDeviceInformation_UsbHandleSet(known, nullptr);
  } else {
    USBDeviceIO_ChangeDeviceState(known, DeviceState::Removed);
  }
}

bool USBDeviceIO_DepartureMet(USBDeviceInformation* record, uint32_t session, bool askDevice) {
  if (record == nullptr) return false;
  ACCESS_GUARD(record);
  if (USBDeviceInformation_OpenSessionGet(record) != session) return false;
  // Out of Open without a close: removed, or on its way through a port cycle.
  if (USBDeviceInformation_DeviceStateGet(record) != DeviceState::Open) return true;
  if (!askDevice) return false;
  const bool answered = USBDeviceIO_GetConfiguration(USBDeviceInformation_UsbHandleGet(record), nullptr) == ResultOk;
  if (answered || Sys_LastErrorGet() != SYS_ERROR_DEVICE_NOT_CONNECTED) return false;
  Definitions_Trace(DEFINITIONS_HERE(), "a call found the device gone: removed before the platform reports it",
                    kTraceEnumeration);
  USBDeviceIO_ChangeDeviceState(record, DeviceState::Removed);
  return true;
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
  notificationRegistered = result == ResultOk;
  return result;
}

Result USBDeviceIO_CreateDetectionThread() {
  const Detection course = detection.load();
  if (course == Detection::Starting || course == Detection::Watching) return ResultOk;
  MODULE_LOCK_GUARD();
  if (detection.load() != course) return ResultOk;  // another set-up replaced it meanwhile
  // A thread that failed or ended is gone; its subscription went with it.
  if (detectionThread != nullptr) Sys_ThreadRelease(detectionThread);
  detectionThread = nullptr;
  detection.store(Detection::Starting);
  uint32_t id = 0;
  SysThread* thread = Sys_ThreadStart(USBDeviceIO_DetectionThreadHandler, nullptr, &id);
  if (thread == nullptr) {
    detection.store(Detection::None);
    Definitions_ShowLastError(DEFINITIONS_HERE());
    return ResultRefused;
  }
  detectionThreadId = id;
  detectionThread = thread;
  return ResultOk;
}

uint32_t USBDeviceIO_DetectionThreadHandler(void* /*unused*/) {
  if (USBDeviceIO_RegisterUSBDeviceNotification() != ResultOk) {
    detection.store(Detection::Failed);
    return 0;
  }
  if (Sys_WatcherRun() != 0) Definitions_ShowLastError(DEFINITIONS_HERE());
  MODULE_LOCK_GUARD();
  notificationRegistered = false;  // the subscription ends with its thread
  detection.store(Detection::Ended);
  Definitions_Trace(DEFINITIONS_HERE(), "the detection thread ended", kTraceEnumeration);
  return 0;
}
