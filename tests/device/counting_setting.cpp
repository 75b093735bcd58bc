// SPDX-License-Identifier: MIT
#include "device/counting_setting.h"

// One set of counters serves all objects of the class and keeps growing, so a test clears it with
// `settingCalls = {}` or takes a difference between two readings.
SettingCalls settingCalls = {};

namespace {

ObjectHeader* Create() { return Access_CreateInstance(&CountingSettingClass); }

void Clean(CountingSetting* record) {
  ++settingCalls.cleaned;
  record->value = 0;
}

// The header is reachable through the record alone, so it is read before the caller's pointer is
// cleared and released last.
void Destroy(CountingSetting** record) {
  ++settingCalls.destroyed;
  ObjectHeader* owner = (*record)->owner;
  *record = nullptr;
  Access_ReleaseInstance(owner);
}

int32_t Compare(CountingSetting* a, CountingSetting* b) { return a->value - b->value; }

// The copy is a separate object with its own header and the same value. The call is counted even
// if creation then fails.
ObjectHeader* Copy(CountingSetting* record) {
  ++settingCalls.copied;
  return CountingSetting_New(record->value);
}

void Init(ObjectHeader*) {}

}  // namespace

const ClassDefinition CountingSettingClass = {
    "CountingSetting", "$Id: counting_setting.cpp $", sizeof(CountingSetting), Create,
    SlotClean<CountingSetting, CountingSettingClass, Clean>,
    SlotDestroy<CountingSetting, CountingSettingClass, Destroy>, SlotNoText, Init,
    SlotCompare<CountingSetting, Compare>, SlotCopy<CountingSetting, CountingSettingClass, Copy>,
    SlotNoText};

ObjectHeader* CountingSetting_New(int32_t value) {
  ObjectHeader* header = Create();
  // A failed creation is passed on as null.
  if (header != nullptr) static_cast<CountingSetting*>(header->instance)->value = value;
  return header;
}

int32_t CountingSetting_ValueOf(const ObjectHeader* header) {
  return static_cast<const CountingSetting*>(header->instance)->value;
}
