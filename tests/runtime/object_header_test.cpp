// SPDX-License-Identifier: MIT
// The object convention: creation, the class check, the Destroy and Compare slots, the
// description text, and the record lock of the guard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "probe_classes.h"
#include "runtime/definitions.h"

namespace {

// Creates one object of each of two classes and drives them through the function pointers in their
// headers. A header reaches its record through instance, and the record of a Probe points back
// through owner, so the tests can change one side and look at the other. The fixture owns both
// objects. The Destroy slot sets the caller's variable to null, which keeps the teardown from
// destroying an object twice when a test has already done so. Tests that take away a field, such
// as the record or the lock, put it back before they end.
class ObjectHeaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (probe) probe->Destroy(&probe);
    if (sample) sample->Destroy(&sample);
  }
  ObjectHeader* probe = Probe_Create();
  ObjectHeader* sample = Sample_Create();
};

TEST_F(ObjectHeaderTest, CreationFillsTheHeaderFromTheDefinition) {
  ASSERT_NE(probe, nullptr);
  // This compares addresses, not texts: the header holds the name pointer of the class definition
  // itself.
  EXPECT_EQ(probe->className, ProbeClass.name);
  EXPECT_EQ(probe->revision, ProbeClass.revision);
  EXPECT_EQ(probe->size, sizeof(Probe));
  EXPECT_NE(probe->lock, nullptr);
  EXPECT_EQ(probe->Create, ProbeClass.create);
  EXPECT_EQ(probe->Compare, ProbeClass.compare);
  EXPECT_EQ(probe->Reserved, nullptr);
  Probe* record = static_cast<Probe*>(probe->instance);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->owner, probe);
  EXPECT_EQ(record->value, 0);
}

TEST_F(ObjectHeaderTest, ClassCheckRefusesAnotherClass) {
  // The class check compares text and respects case, so a copy of the name passes and "probe" does
  // not.
  const char sameText[] = "Probe";  // another pointer to the same text
  EXPECT_TRUE(Access_IsInstance(probe, "Probe"));
  EXPECT_TRUE(Access_IsInstance(probe, sameText));
  EXPECT_FALSE(Access_IsInstance(probe, "Sample"));
  EXPECT_FALSE(Access_IsInstance(probe, "probe"));
  EXPECT_FALSE(Access_IsInstance(sample, "Probe"));
  EXPECT_FALSE(Access_IsInstance(nullptr, "Probe"));
  EXPECT_FALSE(Access_IsInstance(probe, nullptr));
  // A header without a record is no instance even when its name matches. The record is put back so
  // that the teardown gets a complete object.
  void* record = probe->instance;
  probe->instance = nullptr;
  EXPECT_FALSE(Access_IsInstance(probe, "Probe"));
  probe->instance = record;
}

TEST_F(ObjectHeaderTest, DestroySlotChecksTheClass) {
  ObjectHeader* none = nullptr;
  // A null address and the address of a null variable are both reported as missing.
  EXPECT_EQ(probe->Destroy(nullptr), ResultMissing);
  EXPECT_EQ(probe->Destroy(&none), ResultMissing);
  // A header of another class stays as it is.
  ObjectHeader* other = sample;
  EXPECT_EQ(probe->Destroy(&other), ResultWrongClass);
  EXPECT_EQ(other, sample);
  EXPECT_TRUE(Access_IsInstance(sample, "Sample"));
  // The slot clears the very variable it was called through, so the teardown skips the probe.
  EXPECT_EQ(probe->Destroy(&probe), ResultOk);
  EXPECT_EQ(probe, nullptr);
}

TEST_F(ObjectHeaderTest, CleanSlotWorksOnItsOwnClassOnly) {
  static_cast<Probe*>(probe->instance)->value = 5;
  static_cast<Sample*>(sample->instance)->value = 6;
  // Given a header of another class, or none, the slot does nothing: the 6 stays.
  probe->Clean(sample);
  probe->Clean(nullptr);
  EXPECT_EQ(static_cast<Sample*>(sample->instance)->value, 6);
  ObjectLock* lock = probe->lock;
  // Cleaning resets the record but keeps the header's identity, including the same lock object.
  probe->Clean(probe);
  EXPECT_EQ(static_cast<Probe*>(probe->instance)->value, 0);
  EXPECT_EQ(probe->lock, lock);
  EXPECT_EQ(probe->className, ProbeClass.name);
}

TEST_F(ObjectHeaderTest, CompareSlotOrdersHeadersThenRecords) {
  ObjectHeader* second = Probe_Create();
  ASSERT_NE(second, nullptr);
  static_cast<Probe*>(probe->instance)->value = 1;
  static_cast<Probe*>(second->instance)->value = 2;
  // Null sorts before a header and two nulls are equal. Headers of different classes are ordered
  // by name: "Probe" and "Sample" differ at once, giving 'P' - 'S' = 80 - 83 = -3, so callers must
  // not expect just -1, 0 and 1. Within a class the records decide, here 1 against 2.
  EXPECT_EQ(probe->Compare(probe, probe), 0);
  EXPECT_EQ(probe->Compare(nullptr, nullptr), 0);
  EXPECT_EQ(probe->Compare(probe, nullptr), 1);
  EXPECT_EQ(probe->Compare(nullptr, probe), -1);
  EXPECT_EQ(probe->Compare(probe, sample), 'P' - 'S');
  EXPECT_EQ(probe->Compare(probe, second), -1);
  EXPECT_EQ(probe->Compare(second, probe), 1);
  second->Destroy(&second);
}

TEST_F(ObjectHeaderTest, DescribeNamesClassRevisionSizeAndRecord) {
  char* text = Access_Describe(probe);
  ASSERT_NE(text, nullptr);
  // The form of %p is up to the C library, so the expected address is printed with it too.
  char address[32];
  std::snprintf(address, sizeof address, "%p", probe->instance);
  EXPECT_EQ(std::string(text), "Probe_probe 1.0(" + std::to_string(sizeof(Probe)) + " Bytes)at " + address + "\n");
  Definitions_FreeText(text);

  // Even a null header gives an allocated text, which is freed like the other.
  char* none = Access_Describe(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none, "NULL");
  Definitions_FreeText(none);
}

TEST_F(ObjectHeaderTest, NewHeaderKeepsEveryArgumentAndMakesALock) {
  // A plain int stands in the place of the record, so the Probe slots are compared but not called
  // here; calling them would treat the int as a Probe.
  int record = 0;
  ObjectHeader* header = Access_NewHeader(&record, sizeof record, "Probe", "r", Probe_Create,
                                          ProbeClass.clean, ProbeClass.destroy, SlotNoText,
                                          nullptr, ProbeClass.compare, SlotNoCopy, SlotNoText);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->instance, &record);
  EXPECT_EQ(header->size, sizeof record);
  EXPECT_STREQ(header->className, "Probe");
  EXPECT_EQ(header->Destroy, ProbeClass.destroy);
  EXPECT_EQ(header->Dump, SlotNoText);
  EXPECT_EQ(header->Reserved, nullptr);
  EXPECT_NE(header->lock, nullptr);
  // Cleared first, or the release would try to free a variable on the stack.
  header->instance = nullptr;  // the record is not the heap's
  Access_ReleaseInstance(header);
}

TEST_F(ObjectHeaderTest, GuardHoldsTheRecordLockForItsScope) {
  Probe* record = static_cast<Probe*>(probe->instance);
  uint32_t ownerInside = 0;
  int32_t depthInside = 0;
  // Owner and depth are copied out while the guard is alive, because after the return the lock
  // already shows 0 for both.
  Probe_ValueSet(record, 9, &ownerInside, &depthInside);
  EXPECT_EQ(record->value, 9);
  EXPECT_EQ(ownerInside, Sys_ThreadCurrentId());
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(probe->lock->ownerThread.load(), 0u);
  EXPECT_EQ(probe->lock->depth, 0);

  // Without a lock the record works unprotected.
  ObjectLock* lock = probe->lock;
  probe->lock = nullptr;
  Probe_ValueSet(record, 3, nullptr, nullptr);
  EXPECT_EQ(record->value, 3);
  probe->lock = lock;
  // A null record must be tolerated; returning at all is the check.
  Probe_ValueSet(nullptr, 1, nullptr, nullptr);
}

}  // namespace
