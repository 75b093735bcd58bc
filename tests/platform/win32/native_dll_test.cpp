// SPDX-License-Identifier: MIT
// MirelUsb.dll on a system without Mirel devices, as a host linked to its import library sees
// it: device handling sets up, lists nothing, and its detection thread keeps a message-only
// notification window that answers every device change.
#include <windows.h>

#include <gtest/gtest.h>

#include "ftd2xx.h"
#include "support/win32/device_change.h"

namespace {

class NativeLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setUpStatus = FT_CreateDeviceInfoList(&firstCount);
    window = AwaitNotificationWindow();
  }
  void SetUp() override {
    ASSERT_EQ(setUpStatus, FT_OK);
    ASSERT_NE(window, nullptr) << "no message-only window of class USBDeviceIOClass";
  }
  static DWORD Count() {
    DWORD count = 0xFFFFFFFF;
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    return count;
  }

  static FT_STATUS setUpStatus;
  static DWORD firstCount;
  static HWND window;
};
FT_STATUS NativeLibrary::setUpStatus = FT_OTHER_ERROR;
DWORD NativeLibrary::firstCount = 0xFFFFFFFF;
HWND NativeLibrary::window = nullptr;

TEST_F(NativeLibrary, SetsUpWithNoDevice) {
  EXPECT_EQ(firstCount, 0u);
  EXPECT_EQ(Count(), 0u);
}

// One window, topmost, of a class with the library's window procedure and nothing else: no
// style, icon, cursor, brush, menu or extra bytes.
TEST_F(NativeLibrary, NotificationWindowAndItsClass) {
  EXPECT_EQ(NextOwnNotificationWindow(window), nullptr);
  EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId())
      << "the window belongs to the detection thread";
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"USBDeviceIOClass", &windowClass));
  EXPECT_NE(windowClass.lpfnWndProc, nullptr);
  EXPECT_EQ(windowClass.style, 0u);
  EXPECT_EQ(windowClass.cbClsExtra, 0);
  EXPECT_EQ(windowClass.cbWndExtra, 0);
  EXPECT_EQ(windowClass.hIcon, nullptr);
  EXPECT_EQ(windowClass.hCursor, nullptr);
  EXPECT_EQ(windowClass.hbrBackground, nullptr);
  EXPECT_EQ(windowClass.lpszMenuName, nullptr);
}

TEST_F(NativeLibrary, EveryDeviceChangeIsAnsweredWithOne) {
  std::vector<unsigned char> record = BroadcastRecord(L"\\\\?\\usb#vid_0403&pid_8c70#x#{guid}");
  const WPARAM events[] = {DBT_DEVNODES_CHANGED, DBT_DEVICEQUERYREMOVE, DBT_DEVICEREMOVEPENDING,
                           DBT_CONFIGCHANGED, 0x1234};
  for (WPARAM event : events) {
    EXPECT_EQ(SendDeviceChange(window, event, &record), 1) << event;
    EXPECT_EQ(SendDeviceChange(window, event, nullptr), 1) << event;
  }
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 1);
}

// The arrival makes a record, whose device handle cannot be opened: nothing is listed, and the
// same arrival, or its removal, changes nothing.
TEST_F(NativeLibrary, ArrivalOfAPathThatCannotBeOpenedListsNothing) {
  std::vector<unsigned char> record = BroadcastRecord(
      L"\\\\?\\usb#vid_0403&pid_8c70#nowhere#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}");
  for (WPARAM event : {DBT_DEVICEARRIVAL, DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}) {
    EXPECT_EQ(SendDeviceChange(window, event, &record), 1) << event;
    EXPECT_EQ(Count(), 0u) << event;
  }
}

}  // namespace
