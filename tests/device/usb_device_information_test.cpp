// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "containers/list.h"
#include "device/counting_setting.h"
#include "device/usb_device_information.h"
#include "management/lifecycle.h"
#include "runtime/definitions.h"

namespace {

// The two paths differ in letter case alone; the second is the form in which a record stores the
// first.
const char kPath[] = "\\\\?\\usb#vid_0403&pid_8c70#6&1a2b3c4d&0&1#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}";
const char kPathUpper[] = "\\\\?\\USB#VID_0403&PID_8C70#6&1A2B3C4D&0&1#{71EB029C-F3B9-4DD0-AB79-4E5F98801074}";

// The result of Init is ignored on purpose: with a null path it reports ResultMissing but still
// creates the lists, and some tests need such a record. The caller must destroy the record or give
// its header to a list.
USBDeviceInformation* NewDevice(const char* path) {
  ObjectHeader* header = USBDeviceInformation_Create();
  if (header == nullptr) return nullptr;
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  USBDeviceInformation_Init(record, path, nullptr, nullptr);
  return record;
}

// A null text reads as "(none)", so it cannot be mistaken for an empty one, and comparing it as a
// string is well defined.
std::string Text(const char* text) { return text != nullptr ? text : "(none)"; }

// The tests compare the address of this method and do not call it.
Result MethodA(USBDeviceInformation*) { return 100; }

// Two slots are filled and the others stay null, so a comparison covers both kinds of entry.
DeviceMethods TableA() {
  DeviceMethods table = {};
  table.Open = MethodA;
  table.Reset = MethodA;
  return table;
}

// Comparing the raw bytes covers the whole table at once, so a slot added later is included
// without a change here.
bool SameTable(const DeviceMethods& a, const DeviceMethods& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// All bytes get the same value, so different seeds give GUIDs that differ in every field and a
// mix-up between two of them shows.
Guid GuidOf(uint8_t seed) {
  Guid guid = {};
  std::memset(&guid, seed, sizeof guid);
  return guid;
}

// ---- PathSet ----------------------------------------------------------------------------------

struct PathCase {
  const char* name;
  const char* path;
  Result result;
  const char* type;  // expected after the call; "PRE" and 0x1111/0x2222 are the earlier values
  uint16_t vid, pid;
};

// After the prefix the path is split at '#' and must have four parts: type, ids, instance and
// interface. Lower-case ids are found because the path is converted first; the id scan itself
// accepts nothing but a capital "VID_". The number 12345 keeps its low 16 bits and becomes 0x2345.
// When a path is refused, the earlier type and ids stay.
const PathCase kPathCases[] = {
    {"lower case", kPath, ResultOk, "USB", 0x0403, 0x8C70},
    {"no prefix", "usb#vid_0403&pid_8c70#x#{g}", ResultBadPath, "PRE", 0x1111, 0x2222},
    {"three parts", "\\\\?\\usb#vid_0403&pid_8c70#x", ResultBadPath, "PRE", 0x1111, 0x2222},
    {"no product part", "\\\\?\\usb#VID_0403#x#{g}", ResultOk, "USB", 0x0403, 0},
    {"not a VID part", "\\\\?\\usb#abc_0403&pid_1#x#{g}", ResultOk, "USB", 0, 0},
    {"unreadable vendor", "\\\\?\\usb#vid_&pid_8c70#x#{g}", ResultOk, "USB", 0, 0},
    {"numbers cut to 16 bits", "\\\\?\\hid#vid_12345&pid_fffff#x#{g}", ResultOk, "HID", 0x2345, 0xFFFF},
    {"empty type", "\\\\?\\##vid_0403&pid_8c70#x#{g}", ResultMissing, "PRE", 0x1111, 0x2222},
};

TEST(USBDeviceInformationPath, PathSetStoresUpperCaseAndTakesTypeAndIds) {
  for (const PathCase& c : kPathCases) {
    // Each case starts from a record with known earlier values, so the table can tell "left
    // unchanged" from "set to zero".
    USBDeviceInformation* record = NewDevice("\\\\?\\PRE#VID_1111&PID_2222#I#{G}");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(USBDeviceInformation_PathSet(record, c.path), c.result) << c.name;
    // The expected text is made by the same conversion, and the caller has to free it.
    char* upper = Definitions_ToUpper(c.path);
    // The path is replaced even when the call returns an error, so after a failure the stored path
    // and the earlier type and ids no longer belong together.
    EXPECT_EQ(Text(record->path), Text(upper)) << c.name << ": stored upper-cased in every case";
    Definitions_FreeText(upper);
    EXPECT_EQ(Text(record->deviceType), c.type) << c.name;
    EXPECT_EQ(USBDeviceInformation_VidGet(record), c.vid) << c.name;
    EXPECT_EQ(USBDeviceInformation_PidGet(record), c.pid) << c.name;
    // The instance part of the path is not taken as a serial number; that has to be set
    // separately.
    EXPECT_EQ(record->serialnumber, nullptr) << c.name;
    USBDeviceInformation_Destroy(&record);
  }
}

TEST(USBDeviceInformationPath, AbsentArgumentsGiveTwo) {
  USBDeviceInformation* record = NewDevice(kPath);
  // A null path is refused before anything is touched, unlike a malformed one, which still
  // replaces the stored text.
  EXPECT_EQ(USBDeviceInformation_PathSet(record, nullptr), ResultMissing);
  EXPECT_STREQ(record->path, kPathUpper);
  EXPECT_EQ(USBDeviceInformation_PathSet(nullptr, kPath), ResultMissing);
  USBDeviceInformation_Destroy(&record);
}

// ---- Lookups and comparison ---------------------------------------------------------------

TEST(USBDeviceInformationLookup, FindByPathIgnoresCaseAndOtherClasses) {
  const char* otherPath = "\\\\?\\usb#vid_25e9&pid_03e8#7&2#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}";
  ObjectHeader* listHeader = List_Create();
  auto* list = static_cast<List*>(listHeader->instance);
  ObjectHeader* stranger = CountingSetting_New(1);
  USBDeviceInformation* noPath = NewDevice(nullptr);
  USBDeviceInformation* first = NewDevice(kPath);
  USBDeviceInformation* second = NewDevice(otherPath);
  // The object of another class and the record without a path go in first, so the search has to
  // pass over both before it reaches a match.
  for (ObjectHeader* object : {stranger, noPath->owner, first->owner, second->owner}) {
    ASSERT_EQ(List_Add(list, object), ResultOk);
  }
  // The result is the record inside the listed object, not its header and not a copy.
  EXPECT_EQ(USBDeviceInformation_FindByPath(list, otherPath), second);
  EXPECT_EQ(USBDeviceInformation_FindByPath(list, kPathUpper), first);
  // This path lacks the last part, so it is just the beginning of the stored one. The whole text
  // has to match.
  EXPECT_EQ(USBDeviceInformation_FindByPath(list, "\\\\?\\usb#vid_0403&pid_8c70#6&1a2b3c4d&0&1"), nullptr);
  EXPECT_EQ(USBDeviceInformation_FindByPath(list, nullptr), nullptr);
  EXPECT_EQ(USBDeviceInformation_FindByPath(nullptr, kPath), nullptr);
  // The four objects were handed to the list, so they are given up through it and no separate
  // Destroy call follows.
  List_RemoveAll(list, 1);
  List_Destroy(&list);
}

TEST(USBDeviceInformationLookup, CompareIsCaseSensitiveOnThePaths) {
  USBDeviceInformation* a = NewDevice(kPath);
  USBDeviceInformation* b = NewDevice(kPathUpper);
  EXPECT_EQ(USBDeviceInformation_Compare(a, b), 0) << "both are stored upper-cased";
  // A path stored as it came (not through PathSet) differs from its upper-case form.
  Definitions_FreeText(b->path);
  // The record owns its path, so the old text is freed and a heap copy takes its place. The size
  // of the array includes the terminator.
  b->path = static_cast<char*>(std::calloc(sizeof kPath, 1));
  std::memcpy(b->path, kPath, sizeof kPath);
  // The result is the difference of the first characters that differ, first argument minus second:
  // 'U' is 85 and 'u' is 117, which gives -32.
  EXPECT_EQ(USBDeviceInformation_Compare(a, b), 'U' - 'u');
  // The slot in the header takes two headers and must agree with the direct call on the records.
  EXPECT_EQ(a->owner->Compare(a->owner, b->owner), 'U' - 'u');
  EXPECT_EQ(USBDeviceInformation_Compare(b, a), 'u' - 'U');
  // An absent record sorts before a present one.
  EXPECT_EQ(USBDeviceInformation_Compare(a, nullptr), 1);
  EXPECT_EQ(USBDeviceInformation_Compare(nullptr, a), -1);
  USBDeviceInformation_Destroy(&a);
  USBDeviceInformation_Destroy(&b);
}

TEST(USBDeviceInformationLookup, FromHeaderChecksTheClass) {
  USBDeviceInformation* record = NewDevice(kPath);
  ObjectHeader* stranger = CountingSetting_New(1);
  // The conversion goes both ways for a record of this class; a header of another class gives null
  // instead of a wrongly typed pointer.
  EXPECT_EQ(USBDeviceInformation_FromHeader(record->owner), record);
  EXPECT_EQ(USBDeviceInformation_HeaderGet(record), record->owner);
  EXPECT_EQ(USBDeviceInformation_FromHeader(stranger), nullptr);
  EXPECT_EQ(USBDeviceInformation_FromHeader(nullptr), nullptr);
  // An object of another class is destroyed through its own header slot, which takes the address
  // of the header pointer.
  stranger->Destroy(&stranger);
  USBDeviceInformation_Destroy(&record);
}

// ---- Setters ------------------------------------------------------------------------------

TEST(USBDeviceInformationSetters, EverySetterRefusesAnAbsentRecord) {
  const uint8_t descriptor[18] = {};
  const DeviceInterfaceData did = {};
  const DeviceInfoData dbased = {};
  const DeviceMethods table = TableA();
  // Each setter is wrapped to take the record alone, so one loop can pass null to all of them. The
  // number in a failure message is the position in this array, starting at 0.
  const std::function<Result(USBDeviceInformation*)> setters[] = {
      [](USBDeviceInformation* r) { return USBDeviceInformation_DeviceStateSet(r, DeviceState::Inspecting); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_DeviceTypeSet(r, "USB"); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_SerialnumberSet(r, "S"); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_VidPidSet(r, 1, 1); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_PathSet(r, kPath); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_GUIDClassSet(r, Guid{}); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_GUIDInterfaceSet(r, Guid{}); },
      [&](USBDeviceInformation* r) { return USBDeviceInformation_DidSet(r, &did); },
      [&](USBDeviceInformation* r) { return USBDeviceInformation_DbasedSet(r, &dbased); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_UsbHandleSet(r, nullptr); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_SpecialDevSettingSet(r, nullptr); },
      [&](USBDeviceInformation* r) { return USBDeviceInformation_DeviceMethodsSet(r, &table); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_IsDeviceAccuiredSet(r, 1); },
      [&](USBDeviceInformation* r) { return USBDeviceInformation_DeviceDescriptorSet(r, descriptor); },
      [](USBDeviceInformation* r) { return USBDeviceInformation_Init(r, kPath, nullptr, nullptr); },
  };
  for (size_t i = 0; i < sizeof setters / sizeof setters[0]; ++i) {
    EXPECT_EQ(setters[i](nullptr), ResultMissing) << "setter " << i;
  }
  // Getters have no result code to return, so an absent record reads as null or zero.
  EXPECT_EQ(USBDeviceInformation_DeviceMethodsGet(nullptr), nullptr);
  EXPECT_EQ(USBDeviceInformation_VidGet(nullptr), 0);
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(nullptr), nullptr);
}

TEST(USBDeviceInformationSetters, TextsRefuseOrAcceptTheEmptyText) {
  USBDeviceInformation* record = NewDevice(kPath);
  // The two texts follow different rules: an empty device type is refused, while an empty serial
  // number is stored as a real value. Null is refused for both.
  EXPECT_EQ(USBDeviceInformation_DeviceTypeSet(record, ""), ResultMissing);
  EXPECT_STREQ(record->deviceType, "USB") << "an empty type changes nothing";
  EXPECT_EQ(USBDeviceInformation_DeviceTypeSet(record, nullptr), ResultMissing);
  EXPECT_EQ(USBDeviceInformation_SerialnumberSet(record, "FT123456"), ResultOk);
  EXPECT_EQ(USBDeviceInformation_SerialnumberSet(record, ""), ResultOk);
  ASSERT_NE(record->serialnumber, nullptr);
  EXPECT_STREQ(record->serialnumber, "");
  EXPECT_EQ(USBDeviceInformation_SerialnumberSet(record, nullptr), ResultMissing);
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, SerialnumberCopyCutsAndEqualsIsExact) {
  USBDeviceInformation* record = NewDevice(kPath);
  char out[16];
  // With no serial number set, the copy still writes an empty text, so the caller can read the
  // buffer without checking the result.
  EXPECT_EQ(USBDeviceInformation_SerialnumberCopy(record, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(USBDeviceInformation_SerialnumberEquals(record, "")) << "no serial number is not an empty one";
  USBDeviceInformation_SerialnumberSet(record, "ABCDEFGHIJKLMNOPQ");
  // The return value is the full length of 17, although 16 bytes hold 15 characters and the
  // terminator. A caller can compare it with the buffer size to notice the cut.
  EXPECT_EQ(USBDeviceInformation_SerialnumberCopy(record, out, sizeof out), 17u);
  EXPECT_STREQ(out, "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(USBDeviceInformation_SerialnumberEquals(record, "ABCDEFGHIJKLMNOPQ"));
  // Letter case counts, and so does length: the next text is the same serial number without its
  // last character.
  EXPECT_FALSE(USBDeviceInformation_SerialnumberEquals(record, "abcdefghijklmnopq"));
  EXPECT_FALSE(USBDeviceInformation_SerialnumberEquals(record, "ABCDEFGHIJKLMNOP"));
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, SetupRecordsGiveTheirGuids) {
  USBDeviceInformation* record = NewDevice(kPath);
  // The two seeds differ, so the checks below would fail if the interface and class GUIDs were
  // swapped.
  DeviceInterfaceData did = {28, GuidOf(0xA5), 1, 0};
  DeviceInfoData dbased = {28, GuidOf(0x5A), 7, 0};
  EXPECT_EQ(USBDeviceInformation_DidSet(record, &did), ResultOk);
  EXPECT_EQ(USBDeviceInformation_DbasedSet(record, &dbased), ResultOk);
  // Storing a setup record also copies its GUID into the matching field of the device record, so
  // the two agree after the call.
  EXPECT_EQ(std::memcmp(&record->guidInterface, &did.interfaceClass, sizeof(Guid)), 0);
  EXPECT_EQ(std::memcmp(&record->guidClass, &dbased.classGuid, sizeof(Guid)), 0);
  EXPECT_EQ(std::memcmp(&record->did, &did, sizeof did), 0);
  EXPECT_EQ(USBDeviceInformation_DidSet(record, nullptr), ResultMissing);
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, SpecialDevSettingSetDestroysTheOldObject) {
  // The counters are shared with other tests in this program, so they start from zero here.
  settingCalls = {};
  USBDeviceInformation* record = NewDevice(kPath);
  ObjectHeader* first = CountingSetting_New(1);
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingSet(record, first), ResultOk);
  // If the setter destroyed the old object without comparing the pointers first, the record would
  // keep a pointer to a destroyed object.
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingSet(record, first), ResultOk);
  EXPECT_EQ(settingCalls.destroyed, 0) << "setting the same object again keeps it";
  ObjectHeader* second = CountingSetting_New(2);
  USBDeviceInformation_SpecialDevSettingSet(record, second);
  // The record owns its settings object: storing another one destroys the first, so the caller
  // must not use that one afterwards.
  EXPECT_EQ(settingCalls.destroyed, 1);
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingGet(record), second);
  // Null is a valid value here. It empties the field and destroys the second object, which brings
  // the count to 2.
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingSet(record, nullptr), ResultOk);
  EXPECT_EQ(settingCalls.destroyed, 2);
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingGet(record), nullptr);
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, MethodsAreCopiedInAndOut) {
  USBDeviceInformation* record = NewDevice(kPath);
  DeviceMethods* out = USBDeviceInformation_DeviceMethodsGet(record);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(SameTable(*out, DeviceMethods{})) << "a record never matched has no methods";

  DeviceMethods table = TableA();
  EXPECT_EQ(USBDeviceInformation_DeviceMethodsSet(record, &table), ResultOk);
  // The source table is cleared after the call, so the checks below hold only if the record kept
  // its own copy.
  table = DeviceMethods{};
  // A null table counts as success and leaves the stored methods alone, unlike the copy out, which
  // refuses a null target.
  EXPECT_EQ(USBDeviceInformation_DeviceMethodsSet(record, nullptr), ResultOk);
  DeviceMethods copy = {};
  EXPECT_EQ(USBDeviceInformation_DeviceMethodsCopy(record, &copy), ResultOk);
  EXPECT_TRUE(SameTable(copy, TableA()));
  EXPECT_TRUE(SameTable(*USBDeviceInformation_DeviceMethodsGet(record), TableA()));
  EXPECT_EQ(USBDeviceInformation_DeviceMethodsCopy(record, nullptr), ResultMissing);
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, DescriptorIsCopiedExactly) {
  USBDeviceInformation* record = NewDevice(kPath);
  uint8_t descriptor[18];
  for (uint8_t i = 0; i < 18; ++i) descriptor[i] = static_cast<uint8_t>(0x10 + i);
  EXPECT_EQ(USBDeviceInformation_DeviceDescriptorSet(record, descriptor), ResultOk);
  // Byte 16 is changed after it was stored. The record must still give 0x10 + 16, which is 0x20.
  descriptor[16] = 0;
  uint8_t out[18] = {};
  EXPECT_EQ(USBDeviceInformation_DeviceDescriptorCopy(record, out), ResultOk);
  EXPECT_EQ(out[16], 0x20);
  EXPECT_EQ(out[17], 0x21);
  EXPECT_EQ(USBDeviceInformation_DeviceDescriptorSet(record, nullptr), ResultMissing);
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationSetters, IdentityCopyCutsAsTheSingleCopies) {
  USBDeviceInformation* record = NewDevice(kPath);
  uint8_t descriptor[18];
  for (uint8_t i = 0; i < 18; ++i) descriptor[i] = static_cast<uint8_t>(0x30 + i);
  USBDeviceInformation_DeviceDescriptorSet(record, descriptor);
  USBDeviceInformation_SerialnumberSet(record, "ABCDEFGHIJKLMNOPQ");
  uint8_t outDescriptor[18] = {};
  // The description buffer starts with text, so reading it as empty proves that the call wrote to
  // it even though the record has no description.
  char serial[16], description[8] = "kept";
  USBDeviceInformation_IdentityCopy(record, outDescriptor, serial, sizeof serial, description, sizeof description);
  EXPECT_EQ(std::memcmp(outDescriptor, descriptor, sizeof descriptor), 0);
  EXPECT_STREQ(serial, "ABCDEFGHIJKLMNO");
  EXPECT_STREQ(description, "") << "no description reads as an empty one";

  USBDeviceInformation_DescriptionSet(record, "Mirel Serial Cable");
  USBDeviceInformation_IdentityCopy(record, outDescriptor, serial, sizeof serial, description, sizeof description);
  // Eight bytes hold seven characters and the terminator, so the text ends after "Mirel S".
  EXPECT_STREQ(description, "Mirel S");
  USBDeviceInformation_Destroy(&record);

  // An absent record must clear all three outputs. They still hold the values of the earlier
  // calls, with 0x30 + 17 = 0x41 in the last descriptor byte, so leftovers would be noticed.
  USBDeviceInformation_IdentityCopy(nullptr, outDescriptor, serial, sizeof serial, description, sizeof description);
  EXPECT_EQ(outDescriptor[17], 0);
  EXPECT_STREQ(serial, "");
  EXPECT_STREQ(description, "");
}

// ---- Whole-record operations --------------------------------------------------------------

// A record with everything set that Clean and Copy treat differently.
USBDeviceInformation* NewFilledDevice() {
  USBDeviceInformation* record = NewDevice(kPath);
  DeviceInterfaceData did = {28, GuidOf(0xA5), 1, 0};
  USBDeviceInformation_DidSet(record, &did);
  USBDeviceInformation_SerialnumberSet(record, "FT123456");
  USBDeviceInformation_DeviceStateSet(record, DeviceState::Ready);
  USBDeviceInformation_IsDeviceAccuiredSet(record, 1);
  DeviceMethods table = TableA();
  USBDeviceInformation_DeviceMethodsSet(record, &table);
  // The first bytes are not zero, so the tests can tell a cleared or uncopied descriptor from this
  // one.
  uint8_t descriptor[18] = {18, 1};
  USBDeviceInformation_DeviceDescriptorSet(record, descriptor);
  USBDeviceInformation_LocationIdSet(record, 0x112);
  // The record takes over this object, and the reader list gets another. The two have different
  // fates in Clean, which the shared counters and the value 5 make visible.
  USBDeviceInformation_SpecialDevSettingSet(record, CountingSetting_New(5));
  List_Add(record->readerList, CountingSetting_New(7));
  return record;
}

TEST(USBDeviceInformationRecord, InitCreatesTheListsEvenWithoutAPath) {
  ObjectHeader* header = USBDeviceInformation_Create();
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  // Creation alone leaves the list pointers null; Init is the step that makes the lists.
  EXPECT_EQ(record->readerList, nullptr);
  // The missing path is reported, yet the record is usable afterwards because its lists exist.
  EXPECT_EQ(USBDeviceInformation_Init(record, nullptr, nullptr, nullptr), ResultMissing);
  EXPECT_NE(USBDeviceInformation_ReaderListGet(record), nullptr);
  EXPECT_NE(USBDeviceInformation_WriterListGet(record), nullptr);
  EXPECT_NE(record->readerList, record->writerList);
  header->Destroy(&header);
}

TEST(USBDeviceInformationRecord, CleanKeepsStateMethodsAndTheSettingsObject) {
  settingCalls = {};
  USBDeviceInformation* record = NewFilledDevice();
  // The pointers are taken before the call, to show that Clean empties these objects in place and
  // does not replace them.
  VidPid* pair = record->vidPid;
  ObjectHeader* setting = USBDeviceInformation_SpecialDevSettingGet(record);
  int destroyedBefore = settingCalls.destroyed;
  USBDeviceInformation_Clean(record);

  EXPECT_EQ(record->vidPid, pair) << "the VidPid stays attached";
  EXPECT_EQ(USBDeviceInformation_VidGet(record), 0);
  EXPECT_EQ(USBDeviceInformation_PidGet(record), 0);
  EXPECT_EQ(record->path, nullptr);
  EXPECT_EQ(record->deviceType, nullptr);
  EXPECT_EQ(record->serialnumber, nullptr);
  // The lists themselves are released, not just emptied, so code that runs after Clean must expect
  // null here.
  EXPECT_EQ(record->readerList, nullptr);
  EXPECT_EQ(record->writerList, nullptr);
  // Exactly one object goes: the one in the reader list. A count of 2 would mean that the settings
  // object was destroyed as well.
  EXPECT_EQ(settingCalls.destroyed - destroyedBefore, 1) << "the reader list's object was destroyed";
  EXPECT_EQ(record->deviceDescriptor[0], 0);
  EXPECT_EQ(USBDeviceInformation_LocationIdGet(record), 0u);
  EXPECT_EQ(record->guidInterface.data1, 0u);
  EXPECT_EQ(record->did.size, 0u);

  // State, acquired flag, methods and settings object outlive Clean, so a caller that wants a
  // record as new has to reset these separately.
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Ready);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 1u);
  EXPECT_TRUE(SameTable(*USBDeviceInformation_DeviceMethodsGet(record), TableA()));
  EXPECT_EQ(USBDeviceInformation_SpecialDevSettingGet(record), setting);
  // The value drops from 5 to 0 through the Clean slot of the settings object, while the record
  // keeps the same pointer.
  EXPECT_EQ(CountingSetting_ValueOf(setting), 0) << "the settings object was cleaned";
  USBDeviceInformation_Destroy(&record);
}

TEST(USBDeviceInformationRecord, CopyTakesPathSetupRecordsAndASettingsCopy) {
  settingCalls = {};
  USBDeviceInformation* record = NewFilledDevice();
  // The copy is made through the header slot, the way code that knows nothing of the class would
  // do it, and comes back as a header that the caller must destroy.
  ObjectHeader* copyHeader = record->owner->Copy(record->owner);
  ASSERT_NE(copyHeader, nullptr);
  auto* copy = static_cast<USBDeviceInformation*>(copyHeader->instance);
  EXPECT_STREQ(copy->path, kPathUpper);
  EXPECT_EQ(USBDeviceInformation_VidGet(copy), 0x0403);
  EXPECT_EQ(std::memcmp(&copy->did, &record->did, sizeof copy->did), 0);
  EXPECT_EQ(copy->guidInterface.data1, record->guidInterface.data1);
  ASSERT_NE(copy->specialDevSetting.load(), nullptr);
  // The settings object is copied too. With a shared one, destroying both records would destroy it
  // twice.
  EXPECT_NE(copy->specialDevSetting.load(), record->specialDevSetting.load());
  EXPECT_EQ(CountingSetting_ValueOf(copy->specialDevSetting), 5);
  // From here on the checks cover what the copy leaves out: serial number, state, methods,
  // descriptor and location all have the values of a new record.
  EXPECT_EQ(copy->serialnumber, nullptr);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(copy), DeviceState::Found);
  EXPECT_TRUE(SameTable(copy->deviceMethods, DeviceMethods{}));
  EXPECT_EQ(copy->deviceDescriptor[0], 0);
  EXPECT_EQ(USBDeviceInformation_LocationIdGet(copy), 0u) << "a copy is inspected afresh";
  // The copy has a reader list of its own, and the object in the original's list is not carried
  // over.
  EXPECT_EQ(List_CountGet(copy->readerList), 0u);

  int destroyedBefore = settingCalls.destroyed;
  EXPECT_EQ(copyHeader->Destroy(&copyHeader), ResultOk);
  EXPECT_EQ(copyHeader, nullptr);
  // The copy's lists are empty, so its settings object accounts for the single call. The count is
  // a difference because earlier steps share the counters.
  EXPECT_EQ(settingCalls.destroyed - destroyedBefore, 1) << "Destroy destroys the settings object";
  USBDeviceInformation_Destroy(&record);
  EXPECT_EQ(record, nullptr);
}

TEST(USBDeviceInformationRecord, ToTextIsANewCopyOfThePath) {
  USBDeviceInformation* record = NewDevice(kPath);
  // The text is a new allocation that the caller frees. Handing out the record's own path would
  // leave two owners for one block.
  char* text = record->owner->ToText(record->owner);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, kPathUpper);
  EXPECT_NE(text, record->path);
  Definitions_FreeText(text);
  EXPECT_EQ(record->owner->Dump(record->owner), nullptr);
  USBDeviceInformation_Clean(record);
  // Clean removed the path, so there is no text to copy and the result is null, not an empty
  // string.
  EXPECT_EQ(USBDeviceInformation_ToText(record), nullptr);
  USBDeviceInformation_Destroy(&record);
}

}  // namespace
