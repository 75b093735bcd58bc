// SPDX-License-Identifier: MIT
// The entry frame as the host meets it: every handle-taking export of the classic set, against
// handles of every kind and devices in every situation, in each profile. The exports run in
// the order of the table; FT_Close is last, since it moves the device.
#include <array>
#include <string>

#include "support/exports_fixture.h"

namespace {

struct HandleEntry {
  const char* name;
  FT_STATUS (*call)(FT_HANDLE);
};

const HandleEntry kEntries[] = {
    {"FT_Read",
     [](FT_HANDLE h) {
       unsigned char bytes[4] = {};
       DWORD count = 0;
       return FT_Read(h, bytes, sizeof bytes, &count);
     }},
    {"FT_Write",
     [](FT_HANDLE h) {
       unsigned char bytes[4] = {1, 2, 3, 4};
       DWORD count = 0;
       return FT_Write(h, bytes, sizeof bytes, &count);
     }},
    {"FT_SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, FT_BAUD_9600); }},
    {"FT_SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 10, 10); }},
    {"FT_SetDataCharacteristics",
     [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); }},
    {"FT_SetFlowControl", [](FT_HANDLE h) { return FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0); }},
    {"FT_ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }},
    {"FT_Close", [](FT_HANDLE h) { return FT_Close(h); }},
};
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];
using Statuses = std::array<FT_STATUS, kEntryCount>;

void ExpectStatuses(FT_HANDLE handle, const Statuses& expected) {
  for (size_t i = 0; i < kEntryCount; ++i) EXPECT_EQ(kEntries[i].call(handle), expected[i]) << kEntries[i].name;
}

constexpr FT_STATUS kInvalid = FT_INVALID_HANDLE;
constexpr FT_STATUS kArgs = FT_INVALID_ARGS;

Statuses All(FT_STATUS status) {
  Statuses statuses;
  statuses.fill(status);
  return statuses;
}

}  // namespace

// In the full profile a handle is a device's handle while the host holds the device open, and
// FT_INVALID_HANDLE otherwise, for every call.
class HandleEntries : public EachProfileTest {};
MIREL_IN_EACH_PROFILE(HandleEntries);

// A null handle, and the ftHandle of a device-list node (the device record, not its handle; in
// the full profile it is null while the device is not open, and the node's own address stands
// for a stray pointer), are refused by every entry before anything else; the device behind the
// node stays as it was.
TEST_P(HandleEntries, NullAndNodeHandlesAreInvalid) {
  const int id = AddDevice("FRAME-1");
  ASSERT_EQ(CreateList(), 1u);
  const std::vector<FT_DEVICE_LIST_INFO_NODE> nodes = ListAll();
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(nodes[0].ftHandle == nullptr, Full());
  const size_t requests = VendorRequests(id).size();
  ExpectStatuses(nullptr, All(kInvalid));
  FT_DEVICE_LIST_INFO_NODE node = nodes[0];
  ExpectStatuses(Full() ? static_cast<FT_HANDLE>(&node) : node.ftHandle, All(kInvalid));
  EXPECT_EQ(VendorRequests(id).size(), requests);
  EXPECT_NE(Open("FRAME-1"), nullptr) << "the device is still ready";
}

// Listed but not open: in the classic set transfers need an open device (FT_INVALID_ARGS), line
// settings too (FT_INVALID_HANDLE); reset and close do not.
TEST_P(HandleEntries, ListedDeviceThatIsNotOpen) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("FRAME-2", &id);
  ASSERT_EQ(FT_Close(handle), FT_OK);
  ExpectStatuses(handle, Full() ? All(kInvalid) : Statuses{kArgs, kArgs, kInvalid, kInvalid, kInvalid, kInvalid, FT_OK, FT_OK});
}

// Opened without ever being listed, the device has no line settings in the classic set: a read
// is an invalid parameter, a write has nothing to go by, a baud rate cannot be stored; the other
// settings still reach the device. The full profile gives it its settings at open: all work.
TEST_P(HandleEntries, OpenDeviceThatWasNeverListed) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("FRAME-3", &id, /*listed=*/false);
  // The full profile's read waits for its count without a read timeout.
  if (Full()) {
    ASSERT_EQ(FT_SetTimeouts(handle, 10, 10), FT_OK);
  }
  ExpectStatuses(handle, Full() ? All(FT_OK)
                                : Statuses{FT_INVALID_PARAMETER, kArgs, FT_INVALID_BAUD_RATE, FT_OK, FT_OK, FT_OK,
                                           FT_OK, FT_OK});
}

// After an unplug the handle stays valid and every entry answers without touching the gone
// device (in the full profile the open that the unplug ended awaits the host's FT_Close, which
// gives FT_OK); when the device is back, opening it gives the same handle and it works again.
TEST_P(HandleEntries, HandleOfAnUnpluggedDeviceAndAfterItCameBack) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("FRAME-4", &id);
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  Settle();
  Statuses left = All(kInvalid);
  left.back() = FT_OK;
  ExpectStatuses(handle, Full() ? left : Statuses{kArgs, kArgs, kInvalid, kInvalid, kInvalid, kInvalid, kArgs, FT_OK});

  ASSERT_EQ(MirelSim_Plug(id), 0);
  Settle();
  EXPECT_EQ(Open("FRAME-4"), handle);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  ASSERT_EQ(FT_SetTimeouts(handle, 200, 200), FT_OK);
  char sent[] = "back";
  DWORD count = 0;
  ASSERT_EQ(FT_Write(handle, sent, 4, &count), FT_OK);
  EXPECT_EQ(count, 4u);
  char received[4] = {};
  ASSERT_EQ(FT_Read(handle, received, 4, &count), FT_OK);
  EXPECT_EQ(std::string(received, count), "back");
}

// FT_Read checks its pointers and its count after the handle and before anything else; a
// refused read leaves the host's count as it was. FT_Write leaves its checks to the Write
// method (FT_INVALID_ARGS), and a write that sends nothing reports 0 bytes; in both profiles.
TEST_P(HandleEntries, TransferArguments) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("FRAME-5", &id);
  unsigned char bytes[4] = {1, 2, 3, 4};
  struct Case {
    const char* name;
    bool withBytes;
    DWORD length;
    bool withCount;
    FT_STATUS read;
    FT_STATUS write;
  };
  const Case cases[] = {
      {"no bytes", false, 4, true, kInvalid, kArgs},
      {"no count", true, 4, false, kInvalid, kArgs},
      {"length 0", true, 0, true, kInvalid, kArgs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD count = 77;
    EXPECT_EQ(FT_Read(handle, c.withBytes ? bytes : nullptr, c.length, c.withCount ? &count : nullptr), c.read);
    if (c.withCount) {
      EXPECT_EQ(count, 77u);
    }
    EXPECT_EQ(FT_Write(handle, c.withBytes ? bytes : nullptr, c.length, c.withCount ? &count : nullptr), c.write);
    if (c.withCount) {
      EXPECT_EQ(count, 0u);
    }
  }
  EXPECT_EQ(MirelSim_Received(id, nullptr, 0), 0u);
}
