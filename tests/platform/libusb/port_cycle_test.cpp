// SPDX-License-Identifier: MIT
// The port cycle of the backend for real devices, on a device emulated behind usbfs and watched
// through the seam. A reset that keeps the device at its address brings no uevent, so the backend
// delivers the removal and the arrival itself; a reset that re-enumerates the device brings the
// real ones, and the backend adds none of its own. Either way the device leaves once and comes
// back under the same interface path, ready to be claimed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mirelsim.h"
#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "support/sim_devices.h"

namespace {

const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;
constexpr uint32_t kAccess = SYS_ACCESS_READ | SYS_ACCESS_WRITE;
constexpr uint32_t kShare = SYS_SHARE_READ | SYS_SHARE_WRITE;

// The watcher's events in delivery order: "-" and the path for a removal, "+" for an arrival.
struct Delivered {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
};

Delivered& TheDelivered() {
  static Delivered* delivered = new Delivered;  // the detection thread outlives the test
  return *delivered;
}

void Record(char kind, const WideChar* path) {
  std::string event(1, kind);
  for (; *path; ++path) event += static_cast<char>(*path);
  Delivered& d = TheDelivered();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.events.push_back(event);
  d.changed.notify_all();
}

void Arrived(const WideChar* path, const Guid*) { Record('+', path); }
void Removed(const WideChar* path) { Record('-', path); }

bool AwaitEvent(const std::string& event) {
  Delivered& d = TheDelivered();
  std::unique_lock<std::mutex> lock(d.mutex);
  return d.changed.wait_for(lock, std::chrono::seconds(20), [&] {
    for (const std::string& e : d.events)
      if (e == event) return true;
    return false;
  });
}

std::vector<std::string> EventsOf(const std::string& path) {
  Delivered& d = TheDelivered();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<std::string> found;
  for (const std::string& e : d.events)
    if (e.substr(1) == path) found.push_back(e);
  return found;
}

using simdevices::PathOf;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct CycleCase {
  const char* name;
  bool reenumerates;  // the reset reports the device gone, and its uevents follow
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class PortCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(PortCycle, DeviceLeavesOnceAndReturnsUnderItsPath) {
  const int id = simdevices::Add("CYCLE");
  ASSERT_GT(id, 0);
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
  const std::string path = PathOf(id);
  // Events count from the first listing on.
  SysDeviceSet* set = Sys_DeviceSetOpen(&kMirelClass);
  ASSERT_NE(set, nullptr);
  Sys_DeviceSetClose(set);
  const SysDeviceEvents receiver{Arrived, Removed, nullptr};
  ASSERT_TRUE(Sys_WatcherSubscribe(&kMirelClass, &receiver));
  std::thread(Sys_WatcherRun).detach();

  if (GetParam().reenumerates) {
    ASSERT_EQ(MirelSim_FailIoctl(id, IoctlCyclePort, 1), 0);
  }
  SysHandle device = Sys_DriverOpen(Wide(path).c_str(), kAccess, kShare);
  ASSERT_NE(device, SYS_INVALID_HANDLE);
  uint32_t returned = 0;
  EXPECT_TRUE(Sys_DriverControl(device, IoctlCyclePort, nullptr, 0, nullptr, 0, &returned));
  EXPECT_TRUE(Sys_DriverClose(device));
  // The events of the cycle are queued before it returns, or announced before the reset answers:
  // a device added now arrives after all of them.
  const int later = simdevices::Add("LATER");
  ASSERT_TRUE(AwaitEvent("+" + PathOf(later)));
  EXPECT_EQ(EventsOf(path), (std::vector<std::string>{"-" + path, "+" + path}));

  device = Sys_DriverOpen(Wide(path).c_str(), kAccess, kShare);
  ASSERT_NE(device, SYS_INVALID_HANDLE);
  EXPECT_TRUE(Sys_DriverControl(device, IoctlAcquire, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(MirelSim_IsAcquired(id), 1);
  EXPECT_TRUE(Sys_DriverClose(device));
}

INSTANTIATE_TEST_SUITE_P(Resets, PortCycle,
                         ::testing::Values(CycleCase{"KeepsItsAddress", false}, CycleCase{"Reenumerates", true}),
                         [](const ::testing::TestParamInfo<CycleCase>& info) { return info.param.name; });

}  // namespace
