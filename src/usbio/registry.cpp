// The module-wide state of device handling and the walks over its lists.
#include "usbio/registry.h"

#include <mutex>
#include <unordered_set>

#include "containers/list.h"
#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "device/vid_pid.h"
#include "device/vidpid_methods.h"
#include "runtime/class_support.h"
#include "runtime/object_lock.h"

std::atomic<List*> PresentDeviceList{nullptr};
std::atomic<List*> ReadyDeviceList{nullptr};
std::atomic<List*> RegistrationList{nullptr};
std::atomic<bool> DeviceHandlingInitialised{false};

namespace {

// The headers of PresentDeviceList, kept beside it so that the handle check of every call takes
// one lookup instead of walking the lists. Added to with the list and cleared with it under the
// same mutex, so that it never holds a header that the list does not.
struct LiveHeaders {
  std::mutex mutex;
  std::unordered_set<const ObjectHeader*> headers;
};

LiveHeaders& Live() {
  static LiveHeaders* const live = new LiveHeaders;  // never destroyed: calls may outlive main
  return *live;
}

bool IsLive(const ObjectHeader* header) {
  LiveHeaders& live = Live();
  std::lock_guard<std::mutex> hold(live.mutex);
  return live.headers.count(header) != 0;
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
VIDPIDMethods* FirstRegistrationOf(List* list, uint16_t vid, uint16_t pid) {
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
  if (IsLive(header)) return ResultOk;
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
  LiveHeaders& live = Live();
  std::lock_guard<std::mutex> hold(live.mutex);
  const Result result = List_Add(PresentDeviceList.load(), header);
  if (header != nullptr && (result == ResultOk || result == ResultAlreadyListed)) live.headers.insert(header);
  return result;
}

void Registry_EmptyList(List* list) {
  if (list == nullptr) return;
  LiveHeaders& live = Live();
  std::unique_lock<std::mutex> hold(live.mutex, std::defer_lock);
  if (list == PresentDeviceList.load()) {
    hold.lock();
    live.headers.clear();
  }
  ACCESS_GUARD(list);
  List_Clean(list);
  // Cleaning returns a list to mode 0; a registry list must go on refusing equal objects, or a
  // device closed after a clean would be listed twice.
  List_Init(list, ListModeUnique);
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
