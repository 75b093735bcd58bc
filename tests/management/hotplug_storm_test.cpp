// SPDX-License-Identifier: MIT
// Plug and unplug storms while host threads use the registry: no sanitizer report, no deadlock,
// and every device that stays plugged in ends Ready.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "containers/list.h"
#include "device/usb_device_information.h"
#include "support/lifecycle_fixture.h"
#include "management/lifecycle.h"
#include "management/registry.h"
#include "management/setup.h"

namespace {

class HotplugStormTest : public LifecycleTest {};

TEST_F(HotplugStormTest, PlugUnplugWhileHostThreadsOpenCloseAndWalk) {
  constexpr int kDevices = 4;
  constexpr int kRoundsPerDevice = 150;
  std::vector<int> ids;
  for (int i = 0; i < kDevices; ++i) {
    ids.push_back(simdevices::Add(("STORM" + std::to_string(i)).c_str()));
  }
  SetUpAndRegister();

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> handleChecks{0};
  std::atomic<uint64_t> opens{0};
  std::vector<std::thread> hosts;
  // Handle checks and walks of the ready list.
  hosts.emplace_back([&] {
    while (!stop.load()) {
      for (USBDeviceInformation* record : Registry_Snapshot(ReadyDeviceList.load())) {
        EXPECT_EQ(USBDeviceIO_TestUsbDeviceInformationPointer(USBDeviceInformation_HeaderGet(record)), ResultOk);
        ++handleChecks;
      }
      EXPECT_EQ(USBDeviceIO_TestUsbDeviceInformationPointer(nullptr), ResultWrongClass);
    }
  });
  // Opening and closing by serial number, as FT_OpenEx and FT_Close do.
  for (int t = 0; t < 2; ++t) {
    hosts.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      while (!stop.load()) {
        const std::string serial = "STORM" + std::to_string(random() % kDevices);
        if (USBDeviceInformation* record = USBDeviceIO_OpenBySerialNumber(serial.c_str())) {
          ++opens;
          USBDeviceIO_ChangeDeviceState(record, DeviceState::Closing);
        }
      }
    });
  }
  // The storm itself: each device unplugged and plugged in again, in random order.
  std::thread storm([&] {
    std::mt19937 random(7);
    for (int round = 0; round < kDevices * kRoundsPerDevice; ++round) {
      const int id = ids[random() % kDevices];
      MirelSim_Unplug(id);
      if (random() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      MirelSim_Plug(id);
    }
  });
  storm.join();
  Settle();
  stop = true;
  for (std::thread& host : hosts) host.join();
  Settle();

  EXPECT_GT(handleChecks.load(), 0u);
  for (int id : ids) {
    USBDeviceInformation* record = RecordOf(id);
    ASSERT_NE(record, nullptr);
    const int32_t state = USBDeviceInformation_DeviceStateGet(record);
    EXPECT_EQ(state, DeviceState::Ready) << "device " << id << " ended in state " << state;
    EXPECT_TRUE(IsReady(record));
  }
  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), static_cast<uint32_t>(kDevices));
  EXPECT_EQ(ReadyCount(), static_cast<uint32_t>(kDevices));
}

}  // namespace
