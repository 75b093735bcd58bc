// SPDX-License-Identifier: MIT
// MirelSim-driver.dll's plug calls return once the system sees the change, as they do on the
// simulated bus: right after each, the system's listing, an open of the device's path and the
// notifications that a watcher of this process got all tell the new state. Nothing here waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mirelsim.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"

namespace {

const Guid mirelClass = MIREL_INTERFACE_CLASS_INIT;

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

std::wstring Text(const WideChar* path) { return Lower(reinterpret_cast<const wchar_t*>(path)); }

// The notifications of the Mirel interface class, as the device watcher of this process got
// them: "+path" for an arrival, "-path" for a removal.
struct Heard {
  std::mutex mutex;
  std::vector<std::wstring> events;
  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};
Heard heard;

void Add(std::wstring event) {
  std::lock_guard<std::mutex> lock(heard.mutex);
  heard.events.push_back(std::move(event));
}
const SysDeviceEvents receiver = {
    [](const WideChar* path, const Guid*) { Add(L"+" + Text(path)); },
    [](const WideChar* path) { Add(L"-" + Text(path)); },
    [] { SetEvent(heard.running); }};

// The last notification about the path ("" when none came).
std::wstring LastHeardOf(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(heard.mutex);
  for (auto event = heard.events.rbegin(); event != heard.events.rend(); ++event)
    if (event->substr(1) == path) return *event;
  return L"";
}

bool Listed(const std::wstring& path) {
  SysDeviceSet* set = Sys_DeviceSetOpen(&mirelClass);
  bool found = false;
  WideChar* listed = nullptr;
  for (uint32_t index = 0; set != nullptr; ++index) {
    const int got = Sys_DeviceSetPath(set, index, &listed);
    if (got < 0) break;
    if (got > 0) found |= Text(listed) == path;
    Sys_DevicePathFree(listed);
  }
  Sys_DeviceSetClose(set);
  return found;
}

bool Opens(const std::wstring& path) {
  const std::u16string wide(path.begin(), path.end());
  SysHandle handle = Sys_DriverOpen(reinterpret_cast<const WideChar*>(wide.c_str()), GENERIC_READ | GENERIC_WRITE, 0);
  if (handle == SYS_INVALID_HANDLE) return false;
  Sys_DriverClose(handle);
  return true;
}

class SimDriverClient : public ::testing::Test {
 protected:
  // One watcher for the program, started as the library starts its own: subscribed, then
  // running its loop, before the first device comes.
  static void SetUpTestSuite() {
    watcher_ = std::thread([] {
      if (Sys_WatcherSubscribe(&mirelClass, &receiver)) Sys_WatcherRun();
    });
    ASSERT_EQ(WaitForSingleObject(heard.running, 10000), WAIT_OBJECT_0) << "the watcher does not run";
  }
  static void TearDownTestSuite() {
    MirelSim_StopWatcher();
    watcher_.join();
  }

  // What the system shows of the device right after a call.
  static void ExpectSeen(const std::wstring& path, bool present) {
    EXPECT_EQ(Listed(path), present) << "listed";
    EXPECT_EQ(Opens(path), present) << "opens";
    EXPECT_EQ(LastHeardOf(path), (present ? L"+" : L"-") + path) << "its last notification";
  }

  static std::thread watcher_;
};
std::thread SimDriverClient::watcher_;

std::wstring PathOf(int id) {
  char path[256] = {};
  MirelSim_InterfacePath(id, path, sizeof path);
  return Lower(std::wstring(path, path + std::strlen(path)));
}

TEST_F(SimDriverClient, PlugCallsReturnOnceTheSystemSeesTheChange) {
  const int first = MirelSim_AddDevice(0x0403, 0x8C70, "SEEN1");
  ASSERT_GT(first, 0);
  const std::wstring firstPath = PathOf(first);
  ExpectSeen(firstPath, true);
  // One after another, as a test adds several: each is there when its call returns.
  const int second = MirelSim_AddDevice(0x0403, 0x8C70, "SEEN2");
  ASSERT_GT(second, 0);
  ExpectSeen(PathOf(second), true);

  const struct Step {
    const char* name;
    int (*call)(int);
    bool present;
  } steps[] = {{"Unplug", MirelSim_Unplug, false}, {"Plug", MirelSim_Plug, true}};
  for (int round = 0; round < 3; ++round) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + " in round " + std::to_string(round));
      ASSERT_EQ(step.call(first), 0);
      ExpectSeen(firstPath, step.present);
    }
  }
  // A call the bus refuses changes nothing.
  EXPECT_EQ(MirelSim_Plug(first), -1) << "plugged in already";
  ExpectSeen(firstPath, true);
}

}  // namespace
