// SPDX-License-Identifier: MIT
// A listing never waits for a device's lock, which an open or a close of that device holds for
// its whole run (the full profile's close waits there for its background reader to end): the
// listing runs to its end while another thread holds the lock of every listed device. In each
// profile, the first listing of the devices (which gives them their serial settings) included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ftd2xx.h"
#include "management/registry.h"
#include "runtime/class_support.h"
#include "device/usb_device_information.h"
#include "support/sim_bus_test.h"

namespace {

class ListingLocks : public SimBusTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ListingLocks, ListingRunsWhileEveryListedDeviceIsLocked) {
  setenv("MIRELUSB_D2XX", GetParam(), 1);  // before the library's first call, as a host does
  AddDevice("HELD-A");
  AddDevice("HELD-B");
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  Settle();
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  ASSERT_EQ(count, 2u);
  const std::vector<USBDeviceInformation*> devices = Registry_Snapshot(ReadyDeviceList.load());

  std::atomic<bool> held{false}, listed{false}, listedWhileHeld{false};
  std::thread holder([&] {
    for (USBDeviceInformation* device : devices) Access_LockOwner(device->owner, "holder", __FILE__, __LINE__);
    held = true;
    // Long enough for any listing that does not wait; a listing that waits ends only after this.
    simdevices::WaitUntil([&] { return listed.load(); }, 5000);
    listedWhileHeld = listed.load();
    for (USBDeviceInformation* device : devices) Access_UnlockOwner(device->owner, "holder", __FILE__, __LINE__);
  });
  while (!held.load()) std::this_thread::yield();
  FT_DEVICE_LIST_INFO_NODE nodes[2];
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(FT_GetDeviceInfoList(nodes, &count), FT_OK);
  listed = true;
  holder.join();
  EXPECT_TRUE(listedWhileHeld.load()) << "the listing waited for a device's lock";
  std::vector<std::string> serials;
  for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) serials.emplace_back(node.SerialNumber);
  EXPECT_EQ(serials, (std::vector<std::string>{"HELD-A", "HELD-B"}));
}

INSTANTIATE_TEST_SUITE_P(Profiles, ListingLocks, ::testing::Values("classic", "full"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
