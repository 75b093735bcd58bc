// SPDX-License-Identifier: MIT
// The cases of the test thread_safety_analysis (thread_safety_check.cmake), which compiles this
// file with clang and -Wthread-safety and is never built into a program: the analysis must report
// each line marked "caught" and no other line, so that the core's lock annotations are shown to
// reach it (a record's lock through ACCESS_GUARD, the module lock, a PlainMutex).
#include "management/registry.h"
#include "runtime/class_support.h"
#include "runtime/thread_safety.h"

struct GuardedRecord {
  ObjectHeader* owner;
  int value GUARDED_BY(owner->lock);
};
int moduleWide GUARDED_BY(ModuleLock());
PlainMutex plainMutex;
int plainGuarded GUARDED_BY(plainMutex);
void NeedsRecordLock(GuardedRecord* record) REQUIRES(record->owner->lock);
void NeedsModuleLock() REQUIRES(ModuleLock());

int UsedUnderTheirLocks(GuardedRecord* record) {
  ACCESS_GUARD(record);
  NeedsRecordLock(record);
  MODULE_LOCK_GUARD();
  NeedsModuleLock();
  PlainMutexGuard hold(plainMutex);
  return record->value + moduleWide + plainGuarded;
}

int UsedWithoutThem(GuardedRecord* record, GuardedRecord* other) {
  int sum = 0;
  NeedsRecordLock(record);  // caught
  NeedsModuleLock();  // caught
  sum += record->value;  // caught
  sum += moduleWide;  // caught
  sum += plainGuarded;  // caught
  ACCESS_GUARD(other);
  sum += record->value;  // caught: the lock held is another record's
  return sum;
}

void ReleasedAtTheEndOfTheScope(GuardedRecord* record) {
  { ACCESS_GUARD(record); }
  record->value = 1;  // caught
}
