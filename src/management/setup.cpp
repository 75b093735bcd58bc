// SPDX-License-Identifier: MIT
// Device handling set-up, the VID/PID registrations and opening by serial number.
#include "management/setup.h"

#include "containers/list.h"
#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "device/vid_pid.h"
#include "device/vidpid_methods.h"
#include "runtime/class_support.h"
#include "seam/kernel.h"
#include "management/hotplug.h"
#include "management/lifecycle.h"
#include "management/registry.h"

namespace {

constexpr uint32_t kPortCyclePollMs = 5;

// Whether the devices present were listed while the detection thread watched.
std::atomic<bool> devicesListed{false};

// Creates a registry list in ListModeUnique when it does not exist yet; an existing one is kept.
Result CreateListOnce(std::atomic<List*>& list) {
  if (list.load() != nullptr) return ResultOk;
  ObjectHeader* header = List_New(ListModeUnique);
  if (header == nullptr) return ResultNoMemory;
  list.store(static_cast<List*>(header->instance));
  return ResultOk;
}

bool DeviceHandlingWhole() {
  return DeviceHandlingInitialised.load() && devicesListed.load() && USBDeviceIO_DetectionGet() == Detection::Watching;
}

// Under the module lock: makes what device handling still lacks and starts again what failed,
// reusing what exists. *threadEnded tells whether a detection thread that had been watching had
// ended, so that events went unseen: the devices are then listed again once its successor watches.
Result StartWhatIsMissing(bool* threadEnded) REQUIRES(ModuleLock()) {
  for (std::atomic<List*>* list : {&PresentDeviceList, &ReadyDeviceList, &RegistrationList}) {
    const Result created = CreateListOnce(*list);
    if (created != ResultOk) return created;
  }
  *threadEnded = USBDeviceIO_DetectionGet() == Detection::Ended;
  if (*threadEnded) devicesListed.store(false);
  const Result started = USBDeviceIO_CreateDetectionThread();
  if (started != ResultOk) return started;
  DeviceHandlingInitialised.store(true);
  return ResultOk;
}

// Under the module lock, once the detection thread's subscription is in effect (`watching`): a
// device that appears at any moment is then in the listing, announced, or both. A listing made
// without the subscription is made again at the next set-up.
Result ListPresentDevices(bool watching) REQUIRES(ModuleLock()) {
  if (devicesListed.load()) return ResultOk;
  Result result = USBDeviceIO_GetAllUSBDevices();
  if (result == ResultNotSetUp) return result;  // no listing: tried again at the next call
  devicesListed.store(watching);
  if (result == ResultOk) result = USBDeviceIO_MatchAllDevices();
  return result;
}

// A new registration of the pair with its own copy of the table, or none.
ObjectHeader* NewRegistration(uint16_t vid, uint16_t pid, const DeviceMethods* methods) {
  ObjectHeader* vidPid = VidPid_Create();
  ObjectHeader* registration = VIDPIDMethods_Create();
  if (vidPid == nullptr || registration == nullptr) {
    Access_DestroyObject(vidPid);
    Access_DestroyObject(registration);
    return nullptr;
  }
  VidPid_Init(static_cast<VidPid*>(vidPid->instance), vid, pid);
  auto* record = static_cast<VIDPIDMethods*>(registration->instance);
  if (VIDPIDMethods_VIDPIDSet(record, static_cast<VidPid*>(vidPid->instance)) == ResultOk) {
    VIDPIDMethods_USBDevMethodsSet(record, methods);
  } else {
    Access_DestroyObject(vidPid);
  }
  return registration;
}

}  // namespace

Result USBDeviceIO_InitDeviceHandling() {
  if (DeviceHandlingWhole()) return ResultOk;
  bool threadEnded = false;
  Result result = ResultOk;
  {
    MODULE_LOCK_GUARD();
    result = StartWhatIsMissing(&threadEnded);
  }
  // The detection thread subscribes once the module lock is free; the listing waits for that.
  const Result watching = USBDeviceIO_AwaitDetection();
  if (result == ResultOk) {
    MODULE_LOCK_GUARD();
    result = ListPresentDevices(watching == ResultOk);
  }
  if (result != ResultOk) return result;
  return threadEnded ? ResultNotSetUp : watching;
}

Result USBDeviceIO_RegisterVIDPID(uint16_t vid, uint16_t pid, const DeviceMethods* methods) {
  Result result = ResultOk;
  if (!DeviceHandlingInitialised.load()) result = USBDeviceIO_InitDeviceHandling();
  MODULE_LOCK_GUARD();
  if (!DeviceHandlingInitialised.load()) return result;
  List* registrations = RegistrationList.load();
  const uint32_t before = Registry_Count(registrations);
  ObjectHeader* registration = NewRegistration(vid, pid, methods);
  if (registration == nullptr) return ResultNoMemory;
  result = List_Add(registrations, registration);
  if (Registry_Count(registrations) > before) {
    USBDeviceIO_MatchAllDevices();
  } else {
    // A second registration of a pair leaves the first one, and its methods, in force.
    Access_DestroyObject(registration);
  }
  return result;
}

Result USBDeviceIO_UnRegisterVIDPID(uint16_t vid, uint16_t pid) {
  MODULE_LOCK_GUARD();
  if (!DeviceHandlingInitialised.load()) return ResultNotSetUp;
  ObjectHeader* withdrawn = Registry_TakeRegistration(vid, pid);
  if (withdrawn == nullptr) return ResultOk;
  Access_DestroyObject(withdrawn);
  return USBDeviceIO_MatchAllDevices();
}

namespace {

bool SerialNumberMatches(USBDeviceInformation* record, const void* serialNumber) {
  return USBDeviceInformation_SerialnumberEquals(record, static_cast<const char*>(serialNumber));
}

// The walk of both opens: each listed device that matches, under its lock, is opened from the
// ready state; one that cannot enter the opening state is torn down and the walk goes on. An open
// that meets a close in progress waits for the device's lock, and so for the close; the devices
// that do not match are passed over without their locks (the matches read what they compare
// under the record's text lock), so that the open waits for no other device's open or close.
USBDeviceInformation* OpenFirst(DeviceMatch match, const void* key, bool reuseOpen, OpenOutcome* outcome) {
  *outcome = OpenOutcome::NotFound;
  List* ready = ReadyDeviceList.load();
  if (ready == nullptr) return nullptr;
  for (USBDeviceInformation* record : Registry_Snapshot(ready)) {
    if (record == nullptr || !match(record, key)) continue;
    ACCESS_GUARD(record);
    // The snapshot may be older than the list: act only on a device that is still listed, and
    // still the one named (it may have been inspected again meanwhile).
    if (!Registry_Holds(ready, USBDeviceInformation_HeaderGet(record)) || !match(record, key)) continue;
    if (USBDeviceInformation_DeviceStateGet(record) == DeviceState::Open) {
      *outcome = reuseOpen ? OpenOutcome::Opened : OpenOutcome::AlreadyOpen;
      return reuseOpen ? record : nullptr;
    }
    if (USBDeviceIO_ChangeDeviceState(record, DeviceState::Opening) == ResultOk) {
      // A device whose Open method failed was torn down on the way and has no handle. That is
      // told here, under the lock: once the lock is free, a close on another thread may be
      // replacing the handle, which leaves the device without one for a moment.
      const bool opened = USBDeviceInformation_UsbHandleGet(record) != nullptr;
      *outcome = opened ? OpenOutcome::Opened : OpenOutcome::Failed;
      return opened ? record : nullptr;
    }
    USBDeviceIO_ChangeDeviceState(record, DeviceState::Failed);
    *outcome = OpenOutcome::Failed;
  }
  return nullptr;
}

}  // namespace

Result USBDeviceIO_ClearRegister() {
  MODULE_LOCK_GUARD();
  List* ready = ReadyDeviceList.load();
  if (ready == nullptr) return ResultNotSetUp;
  // Unmatched closes an open device and takes it out of the list; a device that is only ready
  // just leaves the list.
  for (USBDeviceInformation* record : Registry_Snapshot(ready)) {
    if (record != nullptr) USBDeviceIO_ChangeDeviceState(record, DeviceState::Unmatched);
  }
  Registry_EmptyList(ready);  // anything else the list held
  return USBDeviceIO_MatchAllDevices();
}

USBDeviceInformation* USBDeviceIO_OpenBySerialNumber(const char* serialNumber) {
  if (serialNumber == nullptr) return nullptr;
  OpenOutcome outcome = OpenOutcome::NotFound;
  return OpenFirst(SerialNumberMatches, serialNumber, true, &outcome);
}

USBDeviceInformation* USBDeviceIO_OpenExclusive(DeviceMatch match, const void* key, OpenOutcome* outcome) {
  OpenOutcome ignored = OpenOutcome::NotFound;
  if (outcome == nullptr) outcome = &ignored;
  *outcome = OpenOutcome::NotFound;
  if (match == nullptr) return nullptr;
  return OpenFirst(match, key, false, outcome);
}

void USBDeviceIO_AwaitPortCycles(uint32_t perDeviceMs) {
  const uint32_t start = Sys_TickMs();
  uint64_t boundMs = 0;  // grows with the most devices seen on their way back at once
  for (;;) {
    uint32_t cycling = 0;
    for (USBDeviceInformation* record : Registry_Snapshot(PresentDeviceList.load())) {
      const int32_t state = USBDeviceInformation_DeviceStateGet(record);
      // A device becomes ready before it joins the ready list.
      const bool joining = state == DeviceState::Ready &&
                           !Registry_Holds(ReadyDeviceList.load(), USBDeviceInformation_HeaderGet(record));
      cycling += joining || state == DeviceState::Reenumerating || state == DeviceState::Inspecting ||
                 state == DeviceState::Acquiring;
    }
    if (uint64_t{perDeviceMs} * cycling > boundMs) boundMs = uint64_t{perDeviceMs} * cycling;
    if (cycling == 0 || Sys_TickMs() - start >= boundMs) return;
    Sys_Sleep(kPortCyclePollMs);
  }
}
