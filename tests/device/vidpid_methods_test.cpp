// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "device/vidpid_methods.h"
#include "runtime/definitions.h"

namespace {

Result MethodA(USBDeviceInformation*) { return 100; }
Result MethodB(USBDeviceInformation*) { return 200; }

// The empty initialiser nulls the slots not set here, so that comparing whole tables as bytes
// gives a defined result.
DeviceMethods TableOf(DeviceActionMethod action) {
  DeviceMethods table = {};
  table.Open = action;
  table.Close = action;
  table.Reset = action;
  return table;
}

// A registration built the way the registration export builds one.
VIDPIDMethods* NewRegistration(uint16_t vid, uint16_t pid, const DeviceMethods* methods) {
  ObjectHeader* pairHeader = VidPid_Create();
  ObjectHeader* header = VIDPIDMethods_Create();
  if (pairHeader == nullptr || header == nullptr) return nullptr;
  auto* pair = static_cast<VidPid*>(pairHeader->instance);
  VidPid_Init(pair, vid, pid);
  auto* registration = static_cast<VIDPIDMethods*>(header->instance);
  // From here the pair belongs to the registration: callers destroy only the registration, and
  // cleaning it destroys the pair too.
  EXPECT_EQ(VIDPIDMethods_VIDPIDSet(registration, pair), ResultOk);
  EXPECT_EQ(VIDPIDMethods_USBDevMethodsSet(registration, methods), ResultOk);
  return registration;
}

bool SameTable(const DeviceMethods& a, const DeviceMethods& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(VIDPIDMethods, HeaderIsTheGenericOneWithEverySlotButReserved) {
  ObjectHeader* header = VIDPIDMethods_Create();
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header->className, "VIDPIDMethods");
  // Compares addresses, not text: the header must point at the name held by the class description
  // itself.
  EXPECT_EQ(header->className, VIDPIDMethodsClass.name);
  EXPECT_EQ(header->size, sizeof(VIDPIDMethods));
  EXPECT_EQ(static_cast<VIDPIDMethods*>(header->instance)->owner, header);
  EXPECT_NE(header->lock, nullptr);
  for (bool filled : {header->Create != nullptr, header->Clean != nullptr, header->Destroy != nullptr,
                      header->ToText != nullptr, header->Init != nullptr, header->Compare != nullptr,
                      header->Copy != nullptr, header->Dump != nullptr}) {
    EXPECT_TRUE(filled);
  }
  EXPECT_EQ(header->Reserved, nullptr);
  header->Destroy(&header);
}

// The source table lives on the heap so that it can be overwritten and then freed. A registration
// that kept the pointer would show MethodB's table or read freed memory instead of MethodA's.
TEST(VIDPIDMethods, TheTableIsCopiedByValue) {
  DeviceMethods* table = static_cast<DeviceMethods*>(std::calloc(1, sizeof(DeviceMethods)));
  *table = TableOf(MethodA);
  VIDPIDMethods* registration = NewRegistration(0x0403, 0x8C70, table);
  ASSERT_NE(registration, nullptr);
  *table = TableOf(MethodB);
  std::free(table);
  EXPECT_TRUE(SameTable(registration->usbDevMethods, TableOf(MethodA)));

  // A refused set must leave the stored table as it was, which the next line checks.
  EXPECT_EQ(VIDPIDMethods_USBDevMethodsSet(registration, nullptr), ResultMissing);
  EXPECT_TRUE(SameTable(registration->usbDevMethods, TableOf(MethodA)));
  const DeviceMethods other = TableOf(MethodB);
  EXPECT_EQ(VIDPIDMethods_USBDevMethodsSet(nullptr, &other), ResultMissing);
  EXPECT_EQ(VIDPIDMethods_VIDPIDSet(registration, nullptr), ResultMissing);
  // The pair is only lent for this call. As the set is refused, it still belongs to the
  // registration and goes with it below.
  EXPECT_EQ(VIDPIDMethods_VIDPIDSet(nullptr, registration->vidPid), ResultMissing);
  VIDPIDMethods_Destroy(&registration);
  EXPECT_EQ(registration, nullptr);
}

// The first two registrations share their ids but hold different tables, and still compare equal.
// Against the larger one, vendor 0x0403 is below 0x25E9, which gives -1 although product 0x8C70 is
// above 0x03E8.
TEST(VIDPIDMethods, CompareUsesOnlyTheIds) {
  DeviceMethods a = TableOf(MethodA);
  DeviceMethods b = TableOf(MethodB);
  VIDPIDMethods* first = NewRegistration(0x0403, 0x8C70, &a);
  VIDPIDMethods* same = NewRegistration(0x0403, 0x8C70, &b);
  VIDPIDMethods* larger = NewRegistration(0x25E9, 0x03E8, &a);
  EXPECT_EQ(first->owner->Compare(first->owner, same->owner), 0);
  EXPECT_EQ(first->owner->Compare(first->owner, larger->owner), -1);
  EXPECT_EQ(VIDPIDMethods_Compare(larger, first), 1);
  // The loop variable is a copy of each pointer, so Destroy nulls that copy; first, same and
  // larger keep their old addresses and must not be used after this.
  for (VIDPIDMethods* registration : {first, same, larger}) VIDPIDMethods_Destroy(&registration);
}

TEST(VIDPIDMethods, CleanDestroysThePairAndEmptiesTheTable) {
  DeviceMethods a = TableOf(MethodA);
  VIDPIDMethods* registration = NewRegistration(0x0403, 0x8C70, &a);
  // Kept in a local so that the object can still be reached and destroyed once it has been
  // cleaned.
  ObjectHeader* header = registration->owner;
  header->Clean(header);
  EXPECT_EQ(registration->vidPid, nullptr);
  EXPECT_TRUE(SameTable(registration->usbDevMethods, DeviceMethods{}));
  // The link back to the header survives cleaning, and Destroy must then cope with a registration
  // whose pair is already null.
  EXPECT_EQ(registration->owner, header);
  EXPECT_EQ(header->Destroy(&header), ResultOk);
  EXPECT_EQ(header, nullptr);
}

TEST(VIDPIDMethods, CopyHasItsOwnPairWithTheSameIdsAndTheTable) {
  DeviceMethods a = TableOf(MethodA);
  VIDPIDMethods* registration = NewRegistration(0x25E9, 0x03E8, &a);
  ObjectHeader* copyHeader = registration->owner->Copy(registration->owner);
  ASSERT_NE(copyHeader, nullptr);
  auto* copy = static_cast<VIDPIDMethods*>(copyHeader->instance);
  ASSERT_NE(copy->vidPid, nullptr);
  EXPECT_NE(copy->vidPid, registration->vidPid);
  EXPECT_EQ(VidPid_VidGet(copy->vidPid), 0x25E9);
  EXPECT_EQ(VidPid_PidGet(copy->vidPid), 0x03E8);
  EXPECT_TRUE(SameTable(copy->usbDevMethods, a));
  // The source goes first on purpose: if both shared one pair, the next read would touch freed
  // memory.
  VIDPIDMethods_Destroy(&registration);
  EXPECT_EQ(VidPid_VidGet(copy->vidPid), 0x25E9) << "destroying the source left the copy intact";
  copyHeader->Destroy(&copyHeader);
}

TEST(VIDPIDMethods, ToTextAndDumpDescribeTheOwnHeader) {
  DeviceMethods a = TableOf(MethodA);
  VIDPIDMethods* registration = NewRegistration(1, 2, &a);
  ObjectHeader* header = registration->owner;
  char* text = header->ToText(header);
  char* dump = header->Dump(header);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(dump, nullptr);
  // Only the start is compared, since the text after "at " is not fixed in advance; the end is
  // checked just for its newline.
  std::string expectedStart = std::string("VIDPIDMethods_") + header->revision + "(" +
                              std::to_string(sizeof(VIDPIDMethods)) + " Bytes)at ";
  EXPECT_EQ(std::string(text).substr(0, expectedStart.size()), expectedStart);
  EXPECT_EQ(std::string(text).back(), '\n');
  EXPECT_STREQ(text, dump);
  // Both texts are handed to the caller, who must release each one with Definitions_FreeText.
  Definitions_FreeText(text);
  Definitions_FreeText(dump);
  VIDPIDMethods_Destroy(&registration);
}

// Calls the Destroy slot of one class with the header of another. The refusal must leave the
// foreign pointer untouched, so the pair can then be destroyed through its own slot.
TEST(VIDPIDMethods, DestroyRefusesAHeaderOfAnotherClass) {
  ObjectHeader* registration = VIDPIDMethods_Create();
  ObjectHeader* pair = VidPid_Create();
  EXPECT_EQ(registration->Destroy(&pair), ResultWrongClass) << "another class's header is refused";
  EXPECT_NE(pair, nullptr);
  pair->Destroy(&pair);
  registration->Destroy(&registration);
}

}  // namespace
