// SPDX-License-Identifier: MIT
// The listing of present devices and the handles on their interface paths.
#include <gtest/gtest.h>

#include "sim_support.h"

using namespace simtest;

namespace {

// The readable paths of a listing, in order, until its end.
std::vector<std::string> ListPaths(int* skipped = nullptr) {
  // Walks the set by index and relies on the three results of Sys_DeviceSetPath: positive for a
  // path, 0 for an entry that cannot be read, negative for the end. An empty result can also mean
  // that the listing could not be opened, so tests that care call Sys_DeviceSetOpen themselves.
  std::vector<std::string> paths;
  SysDeviceSet* set = Sys_DeviceSetOpen(&kMirelClass);
  if (!set) return paths;
  WideChar* path = nullptr;
  int got;
  for (uint32_t index = 0; (got = Sys_DeviceSetPath(set, index, &path)) >= 0; ++index) {
    if (got == 0) {
      // An unreadable entry is counted but does not end the walk; the loop still moves on to the
      // next index.
      if (skipped) ++*skipped;
      continue;
    }
    paths.push_back(Narrow(path));
    // Each path is freed once it has been copied, and before the next call overwrites the pointer.
    Sys_DevicePathFree(path);
  }
  Sys_DeviceSetClose(set);
  return paths;
}

TEST(Listing, GivesThePluggedDevicesInOrderUnderLowerCasePaths) {
  int first = simdevices::Add("A1");
  int second = simdevices::Add("B2", simdevices::kSecondVid, simdevices::kSecondPid);
  // Added last and unplugged again, so it must be missing from the listing while the other two
  // keep the order in which they were added.
  int gone = simdevices::Add("C3");
  ASSERT_EQ(MirelSim_Unplug(gone), 0);
  EXPECT_EQ(ListPaths(), (std::vector<std::string>{ExpectedPath(first, "vid_0403&pid_8c70"),
                                                  ExpectedPath(second, "vid_25e9&pid_03e8")}));
  EXPECT_EQ(Narrow(PathOf(second)), ExpectedPath(second, "vid_25e9&pid_03e8"));
}

TEST(Listing, SkipsAnUnreadablePathAndGoesOn) {
  int hidden = simdevices::Add("A1");
  int shown = simdevices::Add("B2");
  ASSERT_EQ(MirelSim_SetPathUnreadable(hidden, 1), 0);
  int skipped = 0;
  // The unreadable device comes first, so a walk that stopped at it would return nothing instead
  // of the second path.
  EXPECT_EQ(ListPaths(&skipped), (std::vector<std::string>{Narrow(PathOf(shown))}));
  EXPECT_EQ(skipped, 1);
}

TEST(Listing, FailsWhenAskedToAndListsNothingOfAnotherClass) {
  simdevices::Add("A1");
  // Only one listing fails; the ListPaths call below finds the device again.
  MirelSim_FailListing(1);
  EXPECT_EQ(Sys_DeviceSetOpen(&kMirelClass), nullptr);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_GEN_FAILURE);
  EXPECT_EQ(ListPaths().size(), 1u);

  Guid other = kMirelClass;
  // A class without devices is not an error: the set opens and reports its end at index 0. Only a
  // null class makes the opening fail.
  other.data1 ^= 1;
  SysDeviceSet* set = Sys_DeviceSetOpen(&other);
  ASSERT_NE(set, nullptr);
  WideChar* path = nullptr;
  EXPECT_EQ(Sys_DeviceSetPath(set, 0, &path), -1);
  Sys_DeviceSetClose(set);
  EXPECT_EQ(Sys_DeviceSetOpen(nullptr), nullptr);
}

TEST(Open, FindsThePathInAnyLetterCaseOnlyWhilePluggedIn) {
  int id = simdevices::Add("A1");
  std::u16string upper = PathOf(id);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  SysHandle handle = Sys_DriverOpen(upper.c_str(), kReadWrite, kShareBoth);
  ASSERT_NE(handle, SYS_INVALID_HANDLE);
  EXPECT_TRUE(Sys_DriverClose(handle));

  // One extra character at the end shows that the whole path is compared and not just its
  // beginning.
  std::u16string unknown = PathOf(id) + u"x";
  EXPECT_EQ(Sys_DriverOpen(unknown.c_str(), kReadWrite, kShareBoth), SYS_INVALID_HANDLE);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(MirelSim_Unplug(id), 0);
  EXPECT_EQ(OpenDevice(id), SYS_INVALID_HANDLE);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_FILE_NOT_FOUND);
  // Unplugging an absent device is refused, and so is plugging in a present one below; each call
  // must really change the state.
  EXPECT_EQ(MirelSim_Unplug(id), -1);
  ASSERT_EQ(MirelSim_Plug(id), 0);
  EXPECT_EQ(MirelSim_Plug(id), -1);
  // The path is looked up again and must open once the device is back.
  handle = OpenDevice(id);
  EXPECT_NE(handle, SYS_INVALID_HANDLE);
  Sys_DriverClose(handle);
}

// The expected outcome depends on whether either side shares nothing (0), not on whether the modes
// match. In "different_sharing" the first handle shares only writing and the second asks to read,
// yet it opens.
struct SharingCase {
  const char* name;
  uint32_t firstShare;
  uint32_t secondShare;
  bool secondOpens;
};

class Sharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(Sharing, RefusesOnlyAgainstAnExclusiveHandle) {
  int id = simdevices::Add("A1");
  SysHandle first = Sys_DriverOpen(PathOf(id).c_str(), kReadWrite, GetParam().firstShare);
  ASSERT_NE(first, SYS_INVALID_HANDLE);
  SysHandle second = Sys_DriverOpen(PathOf(id).c_str(), SYS_ACCESS_READ, GetParam().secondShare);
  EXPECT_EQ(second != SYS_INVALID_HANDLE, GetParam().secondOpens);
  // Both branches close the first handle and leave `second` as the one still to be closed, so a
  // single close after them brings the count to 0.
  if (second == SYS_INVALID_HANDLE) {
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_ACCESS_DENIED);
    Sys_DriverClose(first);
    // The same access and sharing as before, so the only thing that has changed is that the first
    // handle is gone.
    second = Sys_DriverOpen(PathOf(id).c_str(), SYS_ACCESS_READ, GetParam().secondShare);
    EXPECT_NE(second, SYS_INVALID_HANDLE) << "free again once the other handle is closed";
  } else {
    EXPECT_EQ(MirelSim_OpenHandles(id), 2u);
    Sys_DriverClose(first);
  }
  Sys_DriverClose(second);
  EXPECT_EQ(MirelSim_OpenHandles(id), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Sharing,
                         ::testing::Values(SharingCase{"both_share", kShareBoth, kShareBoth, true},
                                           SharingCase{"second_shares_less", kShareBoth, SYS_SHARE_READ, true},
                                           SharingCase{"different_sharing", SYS_SHARE_WRITE, SYS_SHARE_READ, true},
                                           SharingCase{"second_exclusive", kShareBoth, 0, false},
                                           SharingCase{"first_exclusive", 0, kShareBoth, false}),
                         [](const ::testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

TEST(Handles, ClosedOrUnknownOnesAreRefusedWithoutHarm) {
  int id = simdevices::Add("A1");
  // Nothing is opened after this handle is closed, so its old value cannot have been given to a
  // new one when it is tried again below.
  SysHandle closed = OpenDevice(id);
  ASSERT_TRUE(Sys_DriverClose(closed));
  uint8_t byte = 0;
  uint32_t count = 0;
  // Four kinds of bad handle: one that was valid once, null, the constant for a failed open, and a
  // made-up value. Each must be refused by all five driver calls with the same error, a second
  // close included.
  for (SysHandle handle : {closed, SysHandle(nullptr), SYS_INVALID_HANDLE, reinterpret_cast<SysHandle>(0x1234)}) {
    EXPECT_EQ(ErrorOf(Sys_DriverControl(handle, IoctlGetConfiguration, nullptr, 0, &byte, 1, &count)),
              SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverRead(handle, &byte, 1, 0, &count)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverWrite(handle, &byte, 1, &count)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverCancel(handle)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverClose(handle)), SYS_ERROR_INVALID_HANDLE);
  }
}

}  // namespace
