// SPDX-License-Identifier: MIT
// Opening by serial number and closing.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/exports_fixture.h"

class OpenClose : public ClassicProfileTest {};
class OpenCloseSimulatedBusOnly : public ClassicProfileTest {};

// Only FT_OPEN_BY_SERIAL_NUMBER opens anything. FT_OPEN_BY_DESCRIPTION and FT_OPEN_BY_LOCATION
// are known but not served: the handle variable is cleared. Other flags are refused before the
// handle variable is touched. The serial number is compared exactly, letter case included.
TEST_F(OpenClose, FlagsAndSerialNumbers) {
  const int id = AddDevice("Mirel-Ab1");
  ASSERT_EQ(CreateList(), 1u);
  int previous = 0;
  struct Case {
    const char* serial;
    DWORD flags;
    FT_STATUS status;
    bool cleared;
  };
  const Case cases[] = {
      {"Mirel-Ab1", FT_OPEN_BY_DESCRIPTION, FT_IO_ERROR, true},
      {"Mirel-Ab1", FT_OPEN_BY_LOCATION, FT_IO_ERROR, true},
      {"Mirel-Ab1", 3, FT_INVALID_PARAMETER, false},
      {"Mirel-Ab1", 0, FT_INVALID_PARAMETER, false},
      {"Mirel-Ab1", 0x11, FT_INVALID_PARAMETER, false},
      {"MIREL-AB1", FT_OPEN_BY_SERIAL_NUMBER, FT_IO_ERROR, true},
      {"mirel-ab1", FT_OPEN_BY_SERIAL_NUMBER, FT_IO_ERROR, true},
      {"Mirel-Ab", FT_OPEN_BY_SERIAL_NUMBER, FT_IO_ERROR, true},
      {"Mirel-Ab1 ", FT_OPEN_BY_SERIAL_NUMBER, FT_IO_ERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " flags " + std::to_string(c.flags));
    FT_HANDLE handle = &previous;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>(c.serial), c.flags, &handle), c.status);
    EXPECT_EQ(handle, c.cleared ? nullptr : &previous);
  }
  EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, nullptr), FT_INVALID_PARAMETER);
  EXPECT_NE(Open("Mirel-Ab1"), nullptr);
  EXPECT_EQ(MirelSim_Configuration(id), 1);
}

// The generic driver leaves a device unconfigured until it is opened (the Linux kernel configures
// it when it arrives): refusals configure nothing, opening does.
TEST_F(OpenCloseSimulatedBusOnly, OnlyOpeningConfiguresTheDevice) {
  const int id = AddDevice("Mirel-Ab1");
  ASSERT_EQ(CreateList(), 1u);
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(FT_OpenEx(const_cast<char*>("mirel-ab1"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_IO_ERROR);
  EXPECT_EQ(MirelSim_Configuration(id), 0);
  Open("Mirel-Ab1");
  EXPECT_EQ(MirelSim_Configuration(id), 1);
}

// Opening an open device gives the same handle; one close closes it and it stays listed. The
// handle is the same every time the device is opened.
TEST_F(OpenClose, OpenTwiceCloseOnce) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("TWICE", &id);
  EXPECT_EQ(Open("TWICE"), handle);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_INVALID_HANDLE) << "closed";
  EXPECT_EQ(FT_Close(handle), FT_OK) << "closing a closed device runs the same transition";
  EXPECT_EQ(CreateList(), 1u);
  EXPECT_EQ(Open("TWICE"), handle);
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_OK);
}

// A device whose Open method fails is torn down: FT_IO_ERROR and a null handle, the driver lets
// go of it, every handle on it is closed and it is no longer listed.
TEST_F(OpenCloseSimulatedBusOnly, FailedOpenTearsTheDeviceDown) {
  struct Case {
    const char* serial;
    void (*breakDevice)(int id);
  };
  const Case cases[] = {
      {"NO-CONFIG", [](int id) { MirelSim_FailIoctl(id, DriverCode::SetConfiguration, 1); }},
      {"NO-PIPE-LIST", [](int id) { MirelSim_FailIoctl(id, DriverCode::GetConfigurationInfo, 1); }},
      {"UNUSABLE-PIPE",
       [](int id) {
         const MirelSimPipe pipes[] = {{2, 4096, 64, kInPipe}, {2, 0, 0, kOutPipe}};
         MirelSim_SetPipes(id, pipes, 2);
       }},
  };
  std::vector<int> ids;
  for (const Case& c : cases) ids.push_back(AddDevice(c.serial));
  ASSERT_EQ(CreateList(), DWORD(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].serial);
    cases[i].breakDevice(ids[i]);
    FT_HANDLE handle = &ids;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>(cases[i].serial), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_IO_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(MirelSim_IsAcquired(ids[i]), 0);
    EXPECT_EQ(MirelSim_OpenHandles(ids[i]), 0u);
    EXPECT_EQ(FT_OpenEx(const_cast<char*>(cases[i].serial), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_IO_ERROR)
        << "not listed any more";
  }
  DWORD count = 99;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 0u);
}

// A bulk pipe whose packets have no room for data besides the device's two status bytes cannot
// have its transfers split into packets: opening such a device fails in either profile, and the
// device is left torn down as after any failed open. From 3 bytes on, every byte of a loopback
// comes back as it went.
class PipePacketSizeSimulatedBusOnly : public ExportsTest,
                                       public ::testing::WithParamInterface<std::tuple<Profile, uint16_t>> {};

TEST_P(PipePacketSizeSimulatedBusOnly, OpensOnlyPipesWhosePacketsCarryData) {
  const uint16_t packetSize = std::get<1>(GetParam());
  UseProfile(std::get<0>(GetParam()));
  const int id = AddDevice("PACKETS");
  const MirelSimPipe pipes[] = {{2, 4096, packetSize, kInPipe}, {2, 4096, packetSize, kOutPipe}};
  ASSERT_EQ(MirelSim_SetPipes(id, pipes, 2), 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  ASSERT_EQ(CreateList(), 1u);
  ListAll();
  FT_HANDLE handle = &handle;
  const FT_STATUS opened = FT_OpenEx(const_cast<char*>("PACKETS"), FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (packetSize <= 2) {
    EXPECT_EQ(opened, FT_IO_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(MirelSim_IsAcquired(id), 0);
    EXPECT_EQ(MirelSim_OpenHandles(id), 0u) << "nothing is left open";
    EXPECT_EQ(CreateList(), 0u);
    return;
  }
  ASSERT_EQ(opened, FT_OK);
  ASSERT_EQ(FT_SetTimeouts(handle, 1000, 1000), FT_OK);
  const std::vector<uint8_t> sent = Counting(600);
  DWORD written = 0;
  ASSERT_EQ(FT_Write(handle, const_cast<uint8_t*>(sent.data()), 600, &written), FT_OK);
  EXPECT_EQ(written, 600u);
  EXPECT_EQ(ReadBytes(handle, 600), sent);
  EXPECT_EQ(FT_Close(handle), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, PipePacketSizeSimulatedBusOnly,
    ::testing::Combine(::testing::Values(Profile::Classic, Profile::Full), ::testing::Values<uint16_t>(0, 1, 2, 3, 8, 64, 512)),
    [](const ::testing::TestParamInfo<std::tuple<Profile, uint16_t>>& info) {
      return std::string(NameOf(std::get<0>(info.param))) + "_" + std::to_string(std::get<1>(info.param));
    });

// A device opened straight by a serial number the host stored, without any listing, works at once.
using OpenWithoutListing = FullProfileTest;
TEST_F(OpenWithoutListing, TheHandleWorksAtOnce) {
  const int id = simdevices::Add("STORED");
  ASSERT_GT(id, 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_OpenEx(const_cast<char*>("STORED"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, 9600), FT_OK);
  EXPECT_EQ(FT_SetTimeouts(handle, 500, 500), FT_OK);
  char message[] = "stored";
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle, message, 6, &sent), FT_OK);
  EXPECT_EQ(sent, 6u);
  const std::vector<uint8_t> back = ReadBytes(handle, 6);
  EXPECT_EQ(std::string(back.begin(), back.end()), "stored");
  EXPECT_EQ(FT_Close(handle), FT_OK);
}

// Two threads open and close one device over and over while two others list: an open that meets
// a close waits for it and then opens (the classic profile hands out the open device as well; in
// the full profile the other thread's open is refused while one holds it), and no open fails
// while the device stays plugged in and ready.
using OpenCloseRace = EachProfileTest;
TEST_P(OpenCloseRace, OpensThatMeetClosesNeverFail) {
  AddDevice("RACED");
  ASSERT_EQ(CreateList(), 1u);
  constexpr int kCyclesPerThread = 20000;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<bool> over{false};
  std::atomic<int> cycles{0};
  std::mutex mutex;
  std::map<std::string, int> unexpected;  // "open 4" or "close 1": how often
  auto note = [&](const char* call, FT_STATUS status) {
    std::lock_guard<std::mutex> lock(mutex);
    ++unexpected[std::string(call) + " " + std::to_string(status)];
  };
  std::vector<std::thread> threads;
  for (int opener = 0; opener < 2; ++opener) {
    threads.emplace_back([&] {
      for (int cycle = 0; cycle < kCyclesPerThread && std::chrono::steady_clock::now() < giveUp; ++cycle) {
        FT_HANDLE handle = nullptr;
        const FT_STATUS opened = FT_OpenEx(const_cast<char*>("RACED"), FT_OPEN_BY_SERIAL_NUMBER, &handle);
        ++cycles;
        if (opened == FT_DEVICE_NOT_OPENED && Full()) continue;  // the other thread holds it
        if (opened != FT_OK || handle == nullptr) {
          note("open", opened);
          continue;
        }
        const FT_STATUS closed = FT_Close(handle);
        if (closed != FT_OK) note("close", closed);
      }
    });
  }
  for (int lister = 0; lister < 2; ++lister) {
    threads.emplace_back([&] {
      while (!over.load()) {
        DWORD count = 0;
        FT_DEVICE_LIST_INFO_NODE nodes[2];
        if (FT_CreateDeviceInfoList(&count) != FT_OK || count != 1) note("list", static_cast<FT_STATUS>(count));
        count = 1;
        if (FT_GetDeviceInfoList(nodes, &count) != FT_OK) note("list nodes", FT_OTHER_ERROR);
      }
    });
  }
  threads[0].join();
  threads[1].join();
  over = true;
  for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
  EXPECT_GT(cycles.load(), 100);
  std::string seen;
  for (const auto& [what, times] : unexpected) seen += what + ": " + std::to_string(times) + " times; ";
  EXPECT_TRUE(unexpected.empty()) << "of " << cycles.load() << " opens: " << seen;
}
MIREL_IN_EACH_PROFILE(OpenCloseRace);
