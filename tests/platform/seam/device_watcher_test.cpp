// SPDX-License-Identifier: MIT
// The device watcher's contract (seam/device_watcher.h) as the backends that know the Mirel
// class only keep it: the listing of present devices, what it and the subscription refuse, and
// the loop that tells when it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interpreting_backend.h"

using namespace seamtest;

namespace {

// Every path the listing of the class gives, in its order; false when the set cannot be had.
bool Listed(const Guid& interfaceClass, std::vector<std::u16string>* paths) {
  SysDeviceSet* set = Sys_DeviceSetOpen(&interfaceClass);
  if (set == nullptr) return false;
  WideChar* path = nullptr;
  // The listing ends at the first negative result, not at a null path: an index may succeed
  // without giving a path, and it is then skipped while the count goes on.
  for (uint32_t index = 0; Sys_DeviceSetPath(set, index, &path) >= 0; ++index) {
    if (path != nullptr) paths->push_back(path);
    Sys_DevicePathFree(path);
    // Cleared after the free, so that an index which gives no path cannot be taken for the path
    // just freed.
    path = nullptr;
  }
  Sys_DeviceSetClose(set);
  return true;
}

// What the loop told its receiver, in order: "running", "+path" for an arrival, "-path" for a
// removal; and the thread that heard that the loop runs.
struct Heard {
  std::mutex mutex;
  std::vector<std::u16string> news;
  std::thread::id runningOn;
};
Heard heard;

void Hear(const std::u16string& news) {
  std::lock_guard<std::mutex> lock(heard.mutex);
  heard.news.push_back(news);
  if (news == u"running") heard.runningOn = std::this_thread::get_id();
}

std::vector<std::u16string> HeardSoFar() {
  std::lock_guard<std::mutex> lock(heard.mutex);
  return heard.news;
}

class DeviceWatcher : public PresentDevice {};

// Once the loop has said that it runs, a device that arrives is announced.
TEST_F(DeviceWatcher, TheLoopTellsOnItsThreadThatItRunsAndAnnouncesWhatComesAfter) {
  SysDeviceSet* set = Sys_DeviceSetOpen(&kMirelClass);  // changes count from the listing on
  ASSERT_NE(set, nullptr);
  Sys_DeviceSetClose(set);
  const SysDeviceEvents receiver{[](const WideChar* path, const Guid*) { Hear(u"+" + std::u16string(path)); },
                                 [](const WideChar* path) { Hear(u"-" + std::u16string(path)); },
                                 [] { Hear(u"running"); }};
  ASSERT_TRUE(Sys_WatcherSubscribe(&kMirelClass, &receiver));
  std::thread loop(Sys_WatcherRun);
  const std::thread::id loopThread = loop.get_id();
  loop.detach();  // libusb's loop never returns: it ends with the process
  ASSERT_TRUE(simdevices::WaitUntil([] { return !HeardSoFar().empty(); })) << "the loop never said that it runs";
  const std::u16string later = u"+" + WidePathOf(AddDevice("SEAM02"));
  ASSERT_TRUE(simdevices::WaitUntil([&] {
    const std::vector<std::u16string> news = HeardSoFar();
    return std::find(news.begin(), news.end(), later) != news.end();
  }));
  const std::vector<std::u16string> news = HeardSoFar();
  EXPECT_EQ(news.front(), u"running");
  EXPECT_EQ(std::count(news.begin(), news.end(), u"running"), 1);
  std::lock_guard<std::mutex> lock(heard.mutex);
  EXPECT_EQ(heard.runningOn, loopThread);
}

TEST_F(DeviceWatcher, ListsThePresentDevicesOfTheMirelClassOnly) {
  // The second device comes and goes with a Settle after each step, so the backend has met both
  // changes before the listing is read.
  const int unplugged = AddDevice("GONE");
  Settle();
  ASSERT_EQ(MirelSim_Unplug(unplugged), 0);
  Settle();
  std::vector<std::u16string> paths;
  ASSERT_TRUE(Listed(kMirelClass, &paths));
  EXPECT_EQ(paths, std::vector<std::u16string>{WidePathOf(id)});

  Guid otherClass = kMirelClass;
  // Flipping the lowest bit of data1 makes a class that differs from the known one in a single
  // bit. Its set still opens; it is just empty.
  otherClass.data1 ^= 1;
  paths.clear();
  ASSERT_TRUE(Listed(otherClass, &paths));
  EXPECT_TRUE(paths.empty()) << "a class the backend does not know lists no device";
}

TEST_F(DeviceWatcher, ListingAndSubscriptionRefuseWhatIsMissing) {
  Sys_LastErrorSet(0);
  EXPECT_EQ(Sys_DeviceSetOpen(nullptr), nullptr);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_PARAMETER);
  SysDeviceSet* set = Sys_DeviceSetOpen(&kMirelClass);
  ASSERT_NE(set, nullptr);
  WideChar* path = nullptr;
  EXPECT_EQ(Sys_DeviceSetPath(set, 0, nullptr), -1) << "no place for the path";
  EXPECT_EQ(Sys_DeviceSetPath(nullptr, 0, &path), -1) << "no set";
  EXPECT_EQ(Sys_DeviceSetPath(set, 1, &path), -1) << "past the end";
  Sys_DeviceSetClose(set);

  const auto arrived = [](const WideChar*, const Guid*) {};
  const auto removed = [](const WideChar*) {};
  const SysDeviceEvents whole{arrived, removed, nullptr};
  const SysDeviceEvents noRemoval{arrived, nullptr, nullptr};
  struct Case {
    const char* name;
    const Guid* interfaceClass;
    const SysDeviceEvents* events;
  };
  const Case cases[] = {
      {"no class", nullptr, &whole},
      {"no receiver", &kMirelClass, nullptr},
      {"a receiver without removals", &kMirelClass, &noRemoval},
  };
  for (const Case& c : cases) {
    Sys_LastErrorSet(0);
    EXPECT_FALSE(Sys_WatcherSubscribe(c.interfaceClass, c.events)) << c.name;
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_PARAMETER) << c.name;
  }
}

}  // namespace
