// SPDX-License-Identifier: MIT
#include "device/vidpid_methods.h"

#include "runtime/class_support.h"

namespace {

const char kRevision[] = "$Id: vidpid_methods.cpp 1.6.3 $";

void VIDPIDMethodsSlotInit(ObjectHeader*) {}

}  // namespace

const ClassDefinition VIDPIDMethodsClass = {
    "VIDPIDMethods", kRevision, sizeof(VIDPIDMethods),
    VIDPIDMethods_Create, SlotClean<VIDPIDMethods, VIDPIDMethodsClass, VIDPIDMethods_Clean>,
    SlotDestroy<VIDPIDMethods, VIDPIDMethodsClass, VIDPIDMethods_Destroy>,
    SlotText<VIDPIDMethods, VIDPIDMethodsClass, VIDPIDMethods_ToText>, VIDPIDMethodsSlotInit,
    SlotCompare<VIDPIDMethods, VIDPIDMethods_Compare>,
    SlotCopy<VIDPIDMethods, VIDPIDMethodsClass, VIDPIDMethods_Copy>,
    SlotText<VIDPIDMethods, VIDPIDMethodsClass, VIDPIDMethods_ToText>};

ObjectHeader* VIDPIDMethods_Create() { return Access_CreateInstance(&VIDPIDMethodsClass); }

Result VIDPIDMethods_VIDPIDSet(VIDPIDMethods* registration, VidPid* vidPid) {
  // A missing pair is refused here, so this setter can't empty the field; Clean does that.
  if (vidPid == nullptr) return ResultMissing;
  return ACCESS_SET(registration, &VIDPIDMethods::vidPid, vidPid);
}

Result VIDPIDMethods_USBDevMethodsSet(VIDPIDMethods* registration, const DeviceMethods* methods) {
  if (methods == nullptr) return ResultMissing;
  return ACCESS_SET(registration, &VIDPIDMethods::usbDevMethods, *methods);
}

void VIDPIDMethods_Clean(VIDPIDMethods* registration) {
  if (registration == nullptr) return;
  ACCESS_GUARD(registration);
  // Takes the field's address so that the pointer is cleared along with the pair's release, and a
  // registration that is cleaned but kept holds no stale pointer.
  VidPid_Destroy(&registration->vidPid);
  registration->usbDevMethods = DeviceMethods{};
}

int32_t VIDPIDMethods_Compare(VIDPIDMethods* a, VIDPIDMethods* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  return VidPid_Compare(a->vidPid, b->vidPid);
}

ObjectHeader* VIDPIDMethods_Copy(VIDPIDMethods* registration) {
  if (registration == nullptr) return nullptr;
  ObjectHeader* copy = VIDPIDMethods_Create();
  if (copy == nullptr) return nullptr;
  auto* target = static_cast<VIDPIDMethods*>(copy->instance);
  // Held until the return, so the pair and the table are copied from one state of the source.
  ACCESS_GUARD(registration);
  if (registration->vidPid != nullptr) {
    ObjectHeader* pair = VidPid_Copy(registration->vidPid);
    if (pair == nullptr) {
      // Without its pair the copy would be incomplete, so the new record and its header are
      // released again and the caller gets none.
      VIDPIDMethods_Destroy(&target);
      return nullptr;
    }
    VIDPIDMethods_VIDPIDSet(target, static_cast<VidPid*>(pair->instance));
  }
  VIDPIDMethods_USBDevMethodsSet(target, &registration->usbDevMethods);
  return copy;
}

char* VIDPIDMethods_ToText(VIDPIDMethods* registration) {
  return registration != nullptr ? Access_Describe(registration->owner) : nullptr;
}

void VIDPIDMethods_Destroy(VIDPIDMethods** registration) {
  Access_DestroyRecord(registration, VIDPIDMethods_Clean);
}
