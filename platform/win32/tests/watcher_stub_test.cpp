// The device watcher as it stands on Windows: it lists no devices, accepts a subscription, and its
// event loop is the thread's message loop, which runs until WM_QUIT.
#include <windows.h>

#include <gtest/gtest.h>

#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/kernel.h"

namespace {

const Guid interfaceClass = MIREL_INTERFACE_CLASS_INIT;

TEST(WatcherStub, ListsNoDevicesAndAcceptsASubscription) {
  EXPECT_EQ(Sys_DeviceSetOpen(&interfaceClass), nullptr);
  const SysDeviceEvents events = {[](const WideChar*, const Guid*) {}, [](const WideChar*) {}};
  EXPECT_TRUE(Sys_WatcherSubscribe(&interfaceClass, &events));
}

struct Loop {
  int result = -2;
};

uint32_t RunLoop(void* parameter) {
  static_cast<Loop*>(parameter)->result = Sys_WatcherRun();
  return 0;
}

TEST(WatcherStub, RunDeliversMessagesUntilQuit) {
  Loop loop;
  uint32_t id = 0;
  SysThread* thread = Sys_ThreadStart(RunLoop, &loop, &id);
  ASSERT_NE(thread, nullptr);
  const HANDLE handle = reinterpret_cast<HANDLE>(thread);
  // A thread gets its message queue when it first asks for a message; until then posting fails.
  while (!PostThreadMessageW(id, WM_APP, 0, 0)) Sys_Sleep(5);
  EXPECT_EQ(WaitForSingleObject(handle, 50), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the loop ended on a message other than WM_QUIT";
  ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
  WaitForSingleObject(handle, INFINITE);
  Sys_ThreadRelease(thread);
  EXPECT_EQ(loop.result, 0);
}

}  // namespace
