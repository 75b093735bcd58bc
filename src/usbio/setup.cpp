// Device handling set-up, the VID/PID registrations and opening by serial number.
#include "usbio/setup.h"

#include "containers/list.h"
#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "device/vid_pid.h"
#include "device/vidpid_methods.h"
#include "runtime/class_support.h"
#include "usbio/hotplug.h"
#include "usbio/lifecycle.h"
#include "usbio/registry.h"

namespace {

// Creates a registry list in mode 1, or empties the existing one (keeping mode 1).
Result PrepareList(std::atomic<List*>& list) {
  if (List* existing = list.load()) {
    Registry_EmptyList(existing);
    return ResultOk;
  }
  ObjectHeader* header = List_New(1);
  if (header == nullptr) return ResultNoMemory;
  list.store(static_cast<List*>(header->instance));
  return ResultOk;
}

// A new registration of the pair with its own copy of the table, or none.
ObjectHeader* NewRegistration(uint16_t vid, uint16_t pid, const DeviceMethods* methods) {
  ObjectHeader* vidPid = VidPid_Create();
  ObjectHeader* registration = VIDPIDMethods_Create();
  if (vidPid == nullptr || registration == nullptr) {
    if (vidPid != nullptr) vidPid->Destroy(&vidPid);
    if (registration != nullptr) registration->Destroy(&registration);
    return nullptr;
  }
  VidPid_Init(static_cast<VidPid*>(vidPid->instance), vid, pid);
  auto* record = static_cast<VIDPIDMethods*>(registration->instance);
  if (VIDPIDMethods_VIDPIDSet(record, static_cast<VidPid*>(vidPid->instance)) == ResultOk) {
    VIDPIDMethods_USBDevMethodsSet(record, methods);
  } else {
    vidPid->Destroy(&vidPid);
  }
  return registration;
}

}  // namespace

Result USBDeviceIO_InitDeviceHandling() {
  if (DeviceHandlingInitialised.load()) return ResultOk;
  MODULE_LOCK_GUARD();
  // A second first call waited here while the first one set everything up.
  if (DeviceHandlingInitialised.load()) return ResultOk;
  for (std::atomic<List*>* list : {&PresentDeviceList, &ReadyDeviceList, &RegistrationList}) {
    const Result prepared = PrepareList(*list);
    if (prepared != ResultOk) return prepared;
  }
  const Result started = USBDeviceIO_CreateDetectionThread();
  if (started != ResultOk) return started;
  DeviceHandlingInitialised.store(true);
  Result result = USBDeviceIO_GetAllUSBDevices();
  if (result == ResultOk) result = USBDeviceIO_MatchAllDevices();
  return result;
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
    registration->Destroy(&registration);
  }
  return result;
}

Result USBDeviceIO_UnRegisterVIDPID(uint16_t vid, uint16_t pid) {
  MODULE_LOCK_GUARD();
  if (!DeviceHandlingInitialised.load()) return ResultNotSetUp;
  ObjectHeader* withdrawn = Registry_TakeRegistration(vid, pid);
  if (withdrawn == nullptr) return ResultOk;
  withdrawn->Destroy(&withdrawn);
  return USBDeviceIO_MatchAllDevices();
}

USBDeviceInformation* USBDeviceIO_OpenBySerialNumber(const char* serialNumber) {
  List* ready = ReadyDeviceList.load();
  if (serialNumber == nullptr || ready == nullptr) return nullptr;
  for (USBDeviceInformation* record : Registry_Snapshot(ready)) {
    ACCESS_GUARD(record);
    // The snapshot may be older than the list: act only on a device that is still listed.
    if (!Registry_Holds(ready, USBDeviceInformation_HeaderGet(record))) continue;
    if (!USBDeviceInformation_SerialnumberEquals(record, serialNumber)) continue;
    if (USBDeviceInformation_DeviceStateGet(record) == DeviceState::Open) return record;
    if (USBDeviceIO_ChangeDeviceState(record, DeviceState::Opening) == ResultOk) return record;
    USBDeviceIO_ChangeDeviceState(record, DeviceState::Failed);
  }
  return nullptr;
}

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
