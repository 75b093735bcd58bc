// SPDX-License-Identifier: MIT
// Arrivals and removals delivered by the watcher's event loop, port cycles among them.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "sim_support.h"

using namespace simtest;

namespace {

// Runs the watcher's event loop on a second thread and checks which arrivals and removals it
// reports, in what order and on which thread. The callbacks append to `seen` under a mutex, and
// the tests read a copy of it. A test calls Run, changes the devices, waits with
// MirelSim_WaitSettled and only then compares, because the events are delivered on the other
// thread. TearDown stops the loop and joins it.
struct Seen {
  char kind;  // 'A' arrival, 'R' removal
  std::string path;
  std::thread::id thread;
  // The thread is left out of the comparison so that expected events can be built without one; the
  // test that cares checks it separately.
  bool operator==(const Seen& other) const { return kind == other.kind && path == other.path; }
};

std::mutex seenMutex;
std::vector<Seen> seen;

void Note(char kind, const WideChar* path) {
  std::lock_guard<std::mutex> lock(seenMutex);
  seen.push_back(Seen{kind, Narrow(path), std::this_thread::get_id()});
}

void Arrived(const WideChar* path, const Guid* interfaceClass) {
  EXPECT_EQ(std::memcmp(interfaceClass, &kMirelClass, sizeof kMirelClass), 0);
  Note('A', path);
}

void Removed(const WideChar* path) { Note('R', path); }

const SysDeviceEvents kReceiver = {Arrived, Removed, nullptr};

// Returns a copy so that callers can go through it without holding the lock while the loop thread
// may still add to it.
std::vector<Seen> SeenSoFar() {
  std::lock_guard<std::mutex> lock(seenMutex);
  return seen;
}

// Runs the event loop on a thread of its own, the way the library's detection thread does.
class Watcher : public ::testing::Test {
 protected:
  void Run(const Guid& interfaceClass = kMirelClass) {
    // The subscription has to come before the thread starts, since Sys_WatcherRun returns 1 at
    // once when there is none.
    ASSERT_TRUE(Sys_WatcherSubscribe(&interfaceClass, &kReceiver));
    loop = std::thread([this] { result = Sys_WatcherRun(); });
    loopId = loop.get_id();
  }
  void TearDown() override {
    // The stop must come before the join, which would otherwise wait for a loop that never ends.
    // `result` is read only after the join, when the loop thread can no longer be writing it.
    MirelSim_StopWatcher();
    if (loop.joinable()) loop.join();
    EXPECT_EQ(result, 0);
  }
  Seen Event(char kind, int id) { return Seen{kind, Narrow(PathOf(id)), {}}; }

  std::thread loop;
  std::thread::id loopId;
  int result = 0;
};

TEST_F(Watcher, ACycledPortLeavesAndReturnsUnderTheSamePathSeenOnTheLoopThread) {
  int id = simdevices::Add("MR01");
  Run();
  SysHandle device = OpenDevice(id);
  ASSERT_TRUE(Configure(device));
  ASSERT_TRUE(Control(device, IoctlAcquire).ok);
  ASSERT_TRUE(Control(device, IoctlCyclePort).ok);
  uint8_t value = 0;
  // The old handle is already dead here, before the test has waited for the events; a new one has
  // to be opened once the device is back.
  EXPECT_EQ(Control(device, IoctlGetConfiguration, nullptr, 0, &value, 1).error, SYS_ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);

  std::vector<Seen> events = SeenSoFar();
  EXPECT_EQ(events, (std::vector<Seen>{Event('R', id), Event('A', id)}));
  for (const Seen& event : events) EXPECT_EQ(event.thread, loopId);
  EXPECT_EQ(MirelSim_Configuration(id), 0) << "a re-enumerated device is unconfigured";
  EXPECT_EQ(MirelSim_IsAcquired(id), 0) << "and no longer acquired";
  Sys_DriverClose(device);
  device = OpenDevice(id);
  EXPECT_NE(device, SYS_INVALID_HANDLE);
  Sys_DriverClose(device);
}

TEST_F(Watcher, EventsBeforeTheSubscriptionAreDeliveredOnceItStarts) {
  int first = simdevices::Add("MR01");
  // Changes made after this listing are kept for the later subscriber. The first device was added
  // before it, so only its removal and return are announced, while the second is announced as new.
  SysDeviceSet* set = Sys_DeviceSetOpen(&kMirelClass);  // the start-up enumeration
  ASSERT_NE(set, nullptr);
  Sys_DeviceSetClose(set);
  ASSERT_EQ(MirelSim_Unplug(first), 0);
  ASSERT_EQ(MirelSim_Plug(first), 0);
  int second = simdevices::Add("MR02", simdevices::kSecondVid, simdevices::kSecondPid);
  Run();
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
  EXPECT_EQ(SeenSoFar(), (std::vector<Seen>{Event('R', first), Event('A', first), Event('A', second)}));
}

TEST_F(Watcher, DevicesPresentAtStartAreNotAnnounced) {
  simdevices::Add("MR01");
  // With no listing beforehand, the subscription marks the start, so the device added above it
  // stays unannounced.
  Run();
  int later = simdevices::Add("MR02");
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
  EXPECT_EQ(SeenSoFar(), (std::vector<Seen>{Event('A', later)}));
}

TEST_F(Watcher, UnpluggingDuringACycleKeepsTheDeviceAway) {
  int id = simdevices::Add("MR01");
  Run();
  SysHandle device = OpenDevice(id);
  ASSERT_TRUE(Control(device, IoctlCyclePort).ok);
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
  EXPECT_EQ(OpenDevice(id), SYS_INVALID_HANDLE);
  // Only the last event is checked: the removal must have the final word, whatever the cycle
  // reported before it.
  EXPECT_EQ(SeenSoFar().back(), Event('R', id));
  Sys_DriverClose(device);
}

TEST_F(Watcher, ASubscriptionToAnotherClassHearsNothing) {
  Guid other = kMirelClass;
  // One flipped bit is enough to make it a different class.
  other.data2 ^= 1;
  Run(other);
  simdevices::Add("MR01");
  ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
  EXPECT_TRUE(SeenSoFar().empty());
}

TEST(WatcherSetUp, SubscriptionChecksAndFailsOnDemand) {
  // This has to run before any successful subscription, which would let the loop start and wait.
  EXPECT_EQ(Sys_WatcherRun(), 1) << "no loop without a subscription";
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Sys_WatcherSubscribe(nullptr, &kReceiver));
  EXPECT_FALSE(Sys_WatcherSubscribe(&kMirelClass, nullptr));
  // Only the next subscription fails; the one after it succeeds with the same arguments.
  MirelSim_FailSubscribe(1);
  EXPECT_FALSE(Sys_WatcherSubscribe(&kMirelClass, &kReceiver));
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_GEN_FAILURE);
  EXPECT_TRUE(Sys_WatcherSubscribe(&kMirelClass, &kReceiver));
  MirelSim_StopWatcher();
  EXPECT_EQ(Sys_WatcherRun(), 0) << "a stop asked for before the loop runs ends it at once";
}

}  // namespace
