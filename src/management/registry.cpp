// SPDX-License-Identifier: MIT
// The module-wide state of device handling and the walks over its lists.
#include "management/registry.h"

#include "containers/list.h"
#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "device/vid_pid.h"
#include "device/vidpid_methods.h"
#include "runtime/class_support.h"
#include "runtime/object_lock.h"
#include "management/live_headers.h"

std::atomic<List*> PresentDeviceList{nullptr};
std::atomic<List*> ReadyDeviceList{nullptr};
std::atomic<List*> RegistrationList{nullptr};
std::atomic<bool> DeviceHandlingInitialised{false};

namespace {

// Empties a registry list and keeps it in ListModeUnique.
void EmptyList(List* list) {
  ACCESS_GUARD(list);
  List_Clean(list);
  // Cleaning returns a list to ListModeAppend; a registry list must go on refusing equal objects, or a
  // device closed after a clean would be listed twice.
  List_Init(list, ListModeUnique);
}

// The registration held by an element, when it is one with a VidPid.
VIDPIDMethods* RegistrationOf(ListElement* element) {
  ObjectHeader* header = element->element;
  if (!Access_IsInstance(header, "VIDPIDMethods")) return nullptr;
  auto* registration = static_cast<VIDPIDMethods*>(header->instance);
  return registration->vidPid != nullptr ? registration : nullptr;
}

// The first registration of the pair in the list, whose lock the caller holds; none when the
// pair is not registered.
VIDPIDMethods* FirstRegistrationOf(List* list, uint16_t vid, uint16_t pid) REQUIRES(list->owner->lock) {
  for (ListElement* element = list->head; element != nullptr; element = element->next) {
    VIDPIDMethods* registration = RegistrationOf(element);
    if (registration != nullptr && VidPid_VidGet(registration->vidPid) == vid &&
        VidPid_PidGet(registration->vidPid) == pid) {
      return registration;
    }
  }
  return nullptr;
}

}  // namespace

ObjectLock* ModuleLock() {
  // Made on first use; the language makes two concurrent first uses share one lock.
  static ObjectLock* const lock = Access_LockNew();
  return lock;
}

ModuleLockGuard::ModuleLockGuard(const char* operation, const char* sourceFile, int32_t line)
    : operation_(operation), sourceFile_(sourceFile), line_(line) {
  Access_LockAt(ModuleLock(), operation_, sourceFile_, line_);
}

ModuleLockGuard::~ModuleLockGuard() {
  Access_UnlockAt(ModuleLock(), operation_, sourceFile_, line_);
}

Result USBDeviceIO_TestUsbDeviceInformationPointer(const ObjectHeader* header) {
  if (header == nullptr) return ResultWrongClass;
  // The headers of the present list are also in the live set, which is looked up without a lock.
  if (LiveHeaders_Contains(header)) return ResultOk;
  // A header that is only in the ready list, or none of ours.
  MODULE_LOCK_GUARD();
  if (Registry_Holds(ReadyDeviceList.load(), header) || Registry_Holds(PresentDeviceList.load(), header)) {
    return ResultOk;
  }
  return ResultWrongClass;
}

std::vector<USBDeviceInformation*> Registry_Snapshot(List* list) {
  std::vector<USBDeviceInformation*> records;
  if (list == nullptr) return records;
  ACCESS_GUARD(list);
  records.reserve(list->no);
  for (ListElement* element = list->head; element != nullptr; element = element->next) {
    if (USBDeviceInformation* record = USBDeviceInformation_FromHeader(element->element)) {
      records.push_back(record);
    } else {
      records.push_back(nullptr);  // an element of another class: callers decide what it means
    }
  }
  return records;
}

Result Registry_AddPresent(ObjectHeader* header) {
  List* present = PresentDeviceList.load();
  if (present == nullptr) return ResultMissing;
  // Under the list's lock, which also orders the set's changes: a clear of the list and the set
  // cannot come in between. The set gains the header after the list, so that it never holds one
  // that the list does not (a lookup that misses it meanwhile finds it in the list).
  ACCESS_GUARD(present);
  const Result result = List_Add(present, header);
  if (result == ResultOk || result == ResultAlreadyListed) LiveHeaders_Insert(header);
  return result;
}

void Registry_EmptyList(List* list) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  // The set loses its headers first, for the same reason.
  if (list == PresentDeviceList.load()) LiveHeaders_Clear();
  EmptyList(list);
}

bool Registry_Holds(List* list, const ObjectHeader* header) {
  if (list == nullptr || header == nullptr) return false;
  ACCESS_GUARD(list);
  for (ListElement* element = list->head; element != nullptr; element = element->next) {
    if (element->element == header) return true;
  }
  return false;
}

bool Registry_FindRegistration(uint16_t vid, uint16_t pid, DeviceMethods* methods) {
  List* list = RegistrationList.load();
  if (list == nullptr) return false;
  ACCESS_GUARD(list);
  VIDPIDMethods* registration = FirstRegistrationOf(list, vid, pid);
  if (registration == nullptr) return false;
  if (methods != nullptr) *methods = registration->usbDevMethods;
  return true;
}

ObjectHeader* Registry_TakeRegistration(uint16_t vid, uint16_t pid) {
  List* list = RegistrationList.load();
  if (list == nullptr) return nullptr;
  ACCESS_GUARD(list);
  VIDPIDMethods* registration = FirstRegistrationOf(list, vid, pid);
  if (registration == nullptr) return nullptr;
  List_Remove(list, registration->owner);
  return registration->owner;
}

uint32_t Registry_Count(List* list) { return List_CountGet(list); }
