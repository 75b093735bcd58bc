// SPDX-License-Identifier: MIT
#include "device/vid_pid.h"

#include "runtime/class_support.h"

namespace {

const char kRevision[] = "$Id: vid_pid.cpp 1.6.3 $";

void VidPidSlotInit(ObjectHeader* header) {
  VidPid_Init(Access_RecordOf<VidPid>(header, VidPidClass), 0, 0);
}

// Orders two unsigned values: -1, 0 or 1.
int32_t Order(uint16_t a, uint16_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

const ClassDefinition VidPidClass = {
    "VidPid", kRevision, sizeof(VidPid),
    VidPid_Create, SlotClean<VidPid, VidPidClass, VidPid_Clean>,
    SlotDestroy<VidPid, VidPidClass, VidPid_Destroy>, SlotNoText, VidPidSlotInit,
    SlotCompare<VidPid, VidPid_Compare>, SlotCopy<VidPid, VidPidClass, VidPid_Copy>, SlotNoText};

ObjectHeader* VidPid_Create() { return Access_CreateInstance(&VidPidClass); }

void VidPid_Init(VidPid* record, uint16_t vid, uint16_t pid) {
  if (record == nullptr) return;
  // Held across both setters, which take the same lock again, so it has to be re-entrant.
  // VidPid_Copy therefore can't pick up one new id beside an old one.
  ACCESS_GUARD(record);
  VidPid_VidSet(record, vid);
  VidPid_PidSet(record, pid);
}

void VidPid_Clean(VidPid* record) { VidPid_Init(record, 0, 0); }

Result VidPid_VidSet(VidPid* record, uint16_t vid) { return ACCESS_SET(record, &VidPid::vid, vid); }

Result VidPid_PidSet(VidPid* record, uint16_t pid) { return ACCESS_SET(record, &VidPid::pid, pid); }

uint16_t VidPid_VidGet(const VidPid* record) { return record != nullptr ? record->vid.load() : 0; }

uint16_t VidPid_PidGet(const VidPid* record) { return record != nullptr ? record->pid.load() : 0; }

ObjectHeader* VidPid_Copy(VidPid* record) {
  if (record == nullptr) return nullptr;
  uint16_t vid = 0;
  uint16_t pid = 0;
  {
    ACCESS_GUARD(record);
    vid = record->vid;
    pid = record->pid;
  }
  ObjectHeader* copy = VidPid_Create();
  if (copy != nullptr) VidPid_Init(static_cast<VidPid*>(copy->instance), vid, pid);
  return copy;
}

int32_t VidPid_Compare(VidPid* a, VidPid* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  // The product id counts only when the vendor ids tie: 5/9 against 5/7 gives 0, then 1, while 4/9
  // against 5/7 stops at -1.
  result = Order(a->vid, b->vid);
  return result != 0 ? result : Order(a->pid, b->pid);
}

void VidPid_Destroy(VidPid** record) { Access_DestroyRecord(record, VidPid_Clean); }
