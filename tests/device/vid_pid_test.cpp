// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "device/vid_pid.h"
#include "device/vidpid_methods.h"

namespace {

// The caller owns the result and releases it with VidPid_Destroy, which takes the address of the
// pointer; the header goes unreturned because it stays reachable as owner.
VidPid* NewPair(uint16_t vid, uint16_t pid) {
  ObjectHeader* header = VidPid_Create();
  if (header == nullptr) return nullptr;
  auto* pair = static_cast<VidPid*>(header->instance);
  VidPid_Init(pair, vid, pid);
  return pair;
}

struct CompareCase {
  uint16_t vidA, pidA, vidB, pidB;
  int32_t expected;
};

// The vendor id decides before the product id; both compare as unsigned 16-bit values.
const CompareCase kCompareCases[] = {
    {0x0403, 0x8C70, 0x25E9, 0x03E8, -1},
    {0x8000, 0x0000, 0x7FFF, 0xFFFF, 1},
    {0xFFFF, 0x0000, 0x0001, 0x0000, 1},
    {0x0403, 0x0001, 0x0403, 0x8000, -1},
    {0x0403, 0x8C70, 0x0403, 0x8C70, 0},
};

// Runs each row in both directions, so the reversed call must give the negated result. The row
// 0x8000 against 0x7FFF expects 1; read as signed 16-bit values, 0x8000 would be -32768 and the
// order would flip.
TEST(VidPid, CompareOrdersVendorFirstAsUnsignedValues) {
  for (const CompareCase& c : kCompareCases) {
    VidPid* a = NewPair(c.vidA, c.pidA);
    VidPid* b = NewPair(c.vidB, c.pidB);
    EXPECT_EQ(VidPid_Compare(a, b), c.expected) << std::hex << c.vidA << "/" << c.pidA;
    EXPECT_EQ(VidPid_Compare(b, a), -c.expected) << std::hex << c.vidA << "/" << c.pidA;
    EXPECT_EQ(a->owner->Compare(a->owner, b->owner), c.expected);
    VidPid_Destroy(&a);
    VidPid_Destroy(&b);
  }
}

TEST(VidPid, CompareOfAnotherClassGivesTheClassNameComparison) {
  VidPid* pair = NewPair(1, 2);
  ObjectHeader* registration = VIDPIDMethods_Create();
  ASSERT_NE(registration, nullptr);
  // "VidPid" against "VIDPIDMethods": 'i' - 'I'.
  EXPECT_EQ(pair->owner->Compare(pair->owner, registration), 32);
  // A null header orders before a present one, whichever side it is on.
  EXPECT_EQ(pair->owner->Compare(pair->owner, nullptr), 1);
  EXPECT_EQ(pair->owner->Compare(nullptr, pair->owner), -1);
  registration->Destroy(&registration);
  VidPid_Destroy(&pair);
}

TEST(VidPid, AbsentRecordsGiveZeroAndTwo) {
  EXPECT_EQ(VidPid_VidGet(nullptr), 0);
  EXPECT_EQ(VidPid_PidGet(nullptr), 0);
  EXPECT_EQ(VidPid_VidSet(nullptr, 1), ResultMissing);
  EXPECT_EQ(VidPid_PidSet(nullptr, 1), ResultMissing);
  EXPECT_EQ(VidPid_Copy(nullptr), nullptr);
  // These three return nothing to check; the test passes if they come back from a null argument.
  VidPid_Init(nullptr, 1, 2);
  VidPid_Clean(nullptr);
  VidPid_Destroy(nullptr);
}

TEST(VidPid, SlotsCopyCleanAndInitWorkOnTheRecord) {
  VidPid* pair = NewPair(0x25E9, 0x03E8);
  ObjectHeader* copy = pair->owner->Copy(pair->owner);
  ASSERT_NE(copy, nullptr);
  auto* copied = static_cast<VidPid*>(copy->instance);
  EXPECT_NE(copied, pair);
  EXPECT_EQ(VidPid_VidGet(copied), 0x25E9);
  EXPECT_EQ(VidPid_PidGet(copied), 0x03E8);

  // Clean zeroes the ids but leaves record and header alive, which is why the getters can still
  // read them.
  pair->owner->Clean(pair->owner);
  EXPECT_EQ(VidPid_VidGet(pair), 0);
  EXPECT_EQ(VidPid_PidGet(pair), 0);
  EXPECT_EQ(VidPid_VidGet(copied), 0x25E9) << "the copy is independent";

  // Init through the slot takes no ids, so the copy goes from 0x25E9 and 0x03E8 to zero.
  copy->Init(copy);
  EXPECT_EQ(VidPid_VidGet(copied), 0);
  EXPECT_EQ(VidPid_PidGet(copied), 0);

  EXPECT_EQ(copy->Destroy(&copy), ResultOk);
  EXPECT_EQ(copy, nullptr);
  VidPid_Destroy(&pair);
  EXPECT_EQ(pair, nullptr);
}

}  // namespace
