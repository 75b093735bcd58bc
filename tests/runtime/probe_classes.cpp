// SPDX-License-Identifier: MIT
#include "probe_classes.h"

namespace {

template <class Record>
void ResetValue(Record* record) {
  record->value = 0;
}

template <class Record>
void DestroyRecord(Record** record) {
  if (record == nullptr || *record == nullptr) return;
  // The owner is read while the record pointer is still set; clearing the caller's pointer
  // afterwards makes a second call return at the check above.
  Access_ReleaseInstance((*record)->owner);
  *record = nullptr;
}

template <class Record>
int32_t CompareValues(Record* a, Record* b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  // Comparing instead of subtracting avoids overflow, as with INT32_MIN against 1.
  return a->value < b->value ? -1 : (a->value > b->value ? 1 : 0);
}

}  // namespace

ObjectHeader* Probe_Create() { return Access_CreateInstance(&ProbeClass); }
ObjectHeader* Sample_Create() { return Access_CreateInstance(&SampleClass); }

const ClassDefinition ProbeClass = {
    "Probe", "probe 1.0", sizeof(Probe),
    Probe_Create, SlotClean<Probe, ProbeClass, ResetValue<Probe>>,
    SlotDestroy<Probe, ProbeClass, DestroyRecord<Probe>>, SlotNoText, nullptr,
    SlotCompare<Probe, CompareValues<Probe>>, SlotNoCopy, SlotNoText};

const ClassDefinition SampleClass = {
    "Sample", "sample 2.0", sizeof(Sample),
    Sample_Create, SlotClean<Sample, SampleClass, ResetValue<Sample>>,
    SlotDestroy<Sample, SampleClass, DestroyRecord<Sample>>, SlotNoText, nullptr,
    SlotCompare<Sample, CompareValues<Sample>>, SlotNoCopy, SlotNoText};

// The guard must stay exactly two lines below this one; a line put between them makes the constant
// wrong.
const int32_t kProbeGuardLine = __LINE__ + 2;
void Probe_ValueSet(Probe* probe, int32_t value, uint32_t* ownerInside, int32_t* depthInside) {
  ACCESS_GUARD(probe);
  if (probe == nullptr) return;
  probe->value = value;
  ObjectLock* lock = probe->owner->lock;
  if (ownerInside != nullptr) *ownerInside = lock ? lock->ownerThread.load() : 0;
  if (depthInside != nullptr) *depthInside = lock ? lock->depth : 0;
}
