// SPDX-License-Identifier: MIT
// The device watcher's events on Windows: a detection thread subscribes and runs the loop; the
// test sends it device changes as the system would and sees what reaches the receiver.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "seam/device_watcher.h"
#include "seam/kernel.h"
#include "support/win32/device_change.h"
#include "win32/notification/event_source.h"

namespace {

const Guid mirelClass = MIREL_INTERFACE_CLASS_INIT;

// What the receiver was given, in order: "+path" for an arrival (with its class), "-path" for a
// removal; and on which threads it heard that the loop runs.
struct Received {
  std::mutex mutex;
  std::vector<std::wstring> events;
  std::vector<GUID> classes;
  std::vector<DWORD> runningOn;
};
Received received;

void Arrived(const WideChar* path, const Guid* interfaceClass) {
  std::lock_guard<std::mutex> lock(received.mutex);
  received.events.push_back(L"+" + std::wstring(reinterpret_cast<const wchar_t*>(path)));
  GUID copy;
  std::memcpy(&copy, interfaceClass, sizeof copy);
  received.classes.push_back(copy);
}

void Removed(const WideChar* path) {
  std::lock_guard<std::mutex> lock(received.mutex);
  received.events.push_back(L"-" + std::wstring(reinterpret_cast<const wchar_t*>(path)));
}

void Running() {
  std::lock_guard<std::mutex> lock(received.mutex);
  received.runningOn.push_back(GetCurrentThreadId());
}

const SysDeviceEvents receiver = {Arrived, Removed, Running};

std::vector<DWORD> RunningHeard() {
  std::lock_guard<std::mutex> lock(received.mutex);
  return received.runningOn;
}

// The detection thread: two subscriptions, then the loop until it ends.
struct Detection {
  DWORD thread = 0;
  bool subscribed[2] = {false, false};
  int loopResult = -2;
};

uint32_t RunDetection(void* parameter) {
  auto* detection = static_cast<Detection*>(parameter);
  detection->thread = GetCurrentThreadId();
  detection->subscribed[0] = Sys_WatcherSubscribe(&mirelClass, &receiver);
  detection->subscribed[1] = Sys_WatcherSubscribe(&mirelClass, &receiver);
  detection->loopResult = Sys_WatcherRun();
  return 0;
}

class NotificationWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    thread = Sys_ThreadStart(RunDetection, &detection, nullptr);
    window = AwaitNotificationWindow();
  }
  // The loop ends on WM_QUIT, with 0.
  static void TearDownTestSuite() {
    if (window != nullptr) PostMessageW(window, WM_QUIT, 0, 0);
    if (thread == nullptr) return;
    WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    Sys_ThreadRelease(thread);
    EXPECT_EQ(detection.loopResult, 0);
  }
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "no notification window";
    Forget();
  }
  static void Forget() {
    std::lock_guard<std::mutex> lock(received.mutex);
    received.events.clear();
    received.classes.clear();
  }

  static Detection detection;
  static SysThread* thread;
  static HWND window;
};
Detection NotificationWindow::detection;
SysThread* NotificationWindow::thread = nullptr;
HWND NotificationWindow::window = nullptr;

TEST_F(NotificationWindow, SubscriptionsRefuseAMissingReceiver) {
  const SysDeviceEvents halfReceiver = {Arrived, nullptr, nullptr};
  EXPECT_FALSE(Sys_WatcherSubscribe(&mirelClass, &halfReceiver));
  EXPECT_EQ(Sys_LastErrorGet(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(Sys_WatcherSubscribe(nullptr, &receiver));
}

// The loop tells the receiver once, on its own thread, that it runs: by then the window takes what
// is sent to it.
TEST_F(NotificationWindow, TheLoopTellsOnceThatItRuns) {
  for (int wait = 0; wait < 1000 && RunningHeard().empty(); ++wait) Sleep(10);
  EXPECT_EQ(RunningHeard(), std::vector<DWORD>{detection.thread});
}

// A second subscription keeps the one window and its one registration.
TEST_F(NotificationWindow, ASecondSubscriptionKeepsTheWindow) {
  EXPECT_TRUE(detection.subscribed[0]);
  EXPECT_TRUE(detection.subscribed[1]);
  EXPECT_EQ(NextOwnNotificationWindow(window), nullptr);
  std::vector<unsigned char> record = BroadcastRecord(L"\\\\?\\usb#once");
  SendDeviceChange(window, DBT_DEVICEARRIVAL, &record);
  std::lock_guard<std::mutex> lock(received.mutex);
  EXPECT_EQ(received.events, std::vector<std::wstring>{L"+\\\\?\\usb#once"});
}

// The class comes from offset 12 of the record and the path from offset 28; only arrivals and
// completed removals, sent by the system or posted by the library, are delivered, and every
// message is answered with 1.
TEST_F(NotificationWindow, DeliversArrivalsAndRemovalsFromTheRecord) {
  const GUID otherClass = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<unsigned char> shortRecord = BroadcastRecord(L"\\\\?\\usb#cut");
  // A size that ends before the path's terminator.
  reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(shortRecord.data())->dbcc_size -= 2;
  struct Case {
    const char* name;
    UINT message;
    WPARAM event;
    std::vector<unsigned char> record;
    const wchar_t* delivered;  // null: nothing
  } cases[] = {
      {"arrival", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, BroadcastRecord(L"\\\\?\\usb#a", otherClass),
       L"+\\\\?\\usb#a"},
      {"removal", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, BroadcastRecord(L"\\\\?\\usb#r"),
       L"-\\\\?\\usb#r"},
      {"posted removal", PostedDeviceChange, DBT_DEVICEREMOVECOMPLETE,
       BroadcastRecord(L"\\\\?\\usb#p"), L"-\\\\?\\usb#p"},
      {"query remove", WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, BroadcastRecord(L"\\\\?\\usb#q"),
       nullptr},
      {"nodes changed", WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, {}, nullptr},
      {"arrival without record", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, {}, nullptr},
      {"path past the size", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, shortRecord, nullptr},
      {"another message", WM_USER, DBT_DEVICEARRIVAL, BroadcastRecord(L"\\\\?\\usb#u"), nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    const LPARAM record = c.record.empty() ? 0 : reinterpret_cast<LPARAM>(c.record.data());
    EXPECT_EQ(SendMessageW(window, c.message, c.event, record), 1);
    std::lock_guard<std::mutex> lock(received.mutex);
    const std::vector<std::wstring> expected =
        c.delivered ? std::vector<std::wstring>{c.delivered} : std::vector<std::wstring>{};
    EXPECT_EQ(received.events, expected);
    if (c.delivered != nullptr && c.event == DBT_DEVICEARRIVAL) {
      ASSERT_EQ(received.classes.size(), 1u);
      EXPECT_TRUE(IsEqualGUID(received.classes[0], otherClass)) << "the record's own class";
    }
  }
}

}  // namespace
