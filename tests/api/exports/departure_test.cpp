// SPDX-License-Identifier: MIT
// A device that leaves while the host holds it open, met by a call before the platform has
// reported the removal (full profile): the call that finds it gone makes it gone for every call
// after it, whether the platform's report comes late or never. On the simulated bus the device
// watcher is stopped first, so that no report comes at all; behind usbfs the report comes a few
// milliseconds after the requests begin to fail, so the calls here usually come first.
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

struct DepartureCase {
  const char* name;
  FT_STATUS (*call)(FT_HANDLE);
  FT_STATUS status;  // what the call gives when it is the one that finds the device gone
};

// A call of each way to the device: a vendor request, a request with an answer, a driver
// request, the device's reset, a pipe write and a read from the background reader.
// (FT_CyclePort of a device that has left may be taken: the device is leaving, as it asked.)
const DepartureCase kFirstCalls[] = {
    {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }, FT_INVALID_HANDLE},
    {"SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 9600); }, FT_INVALID_HANDLE},
    {"SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 0, 0); }, FT_INVALID_HANDLE},
    {"ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }, FT_INVALID_HANDLE},
    {"Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }, FT_INVALID_HANDLE},
    {"GetBitMode", [](FT_HANDLE h) {
       UCHAR pins = 0;
       return FT_GetBitMode(h, &pins);
     }, FT_INVALID_HANDLE},
    {"ReadEE", [](FT_HANDLE h) {
       WORD word = 0;
       return FT_ReadEE(h, 0, &word);
     }, FT_INVALID_HANDLE},
    // A write stopped by the device's leaving, a read that it ended before any byte came.
    {"Write", [](FT_HANDLE h) {
       uint8_t byte = 0x5A;
       DWORD sent = 0;
       return FT_Write(h, &byte, 1, &sent);
     }, FT_FAILED_TO_WRITE_DEVICE},
    {"Read", [](FT_HANDLE h) {
       uint8_t byte = 0;
       DWORD got = 0;
       return FT_Read(h, &byte, 1, &got);  // the read timeout is 0: it waits for its byte
     }, FT_IO_ERROR},
};

FT_STATUS QueueStatus(FT_HANDLE handle) {
  DWORD queued = 0;
  return FT_GetQueueStatus(handle, &queued);
}

}  // namespace

class Departures : public FullProfileTest {
 protected:
  // Opens a device plugged in a moment ago, once the system has announced it (as a host must
  // wait for a device it has just plugged in); none when it never could be.
  static FT_HANDLE OpenOnceArrived(const char* serial) {
    FT_HANDLE handle = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle) == FT_OK; }))
        << serial;
    return handle;
  }
};

// Each call of the table, as the first after the unplug, on a device of its own: it gives its
// status (or FT_INVALID_HANDLE, when the platform's report came first), and at once every later
// call finds the handle invalid, but the FT_Close that the ended open awaits.
TEST_F(Departures, TheCallThatFindsTheDeviceGoneEndsTheOpenForEveryLaterCall) {
  constexpr size_t kCases = std::size(kFirstCalls);
  std::array<int, kCases> ids{};
  std::array<FT_HANDLE, kCases> handles{};
  for (size_t i = 0; i < kCases; ++i) ids[i] = AddDevice(("LEAVES" + std::to_string(i)).c_str());
  for (size_t i = 0; i < kCases; ++i) {
    handles[i] = OpenOnceArrived(("LEAVES" + std::to_string(i)).c_str());
    ASSERT_NE(handles[i], nullptr);
  }
  MirelSim_StopWatcher();
  for (size_t i = 0; i < kCases; ++i) {
    const DepartureCase& c = kFirstCalls[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(MirelSim_Unplug(ids[i]), 0);
    const FT_STATUS status = c.call(handles[i]);
    EXPECT_TRUE(status == c.status || status == FT_INVALID_HANDLE) << "status " << status;
    EXPECT_EQ(QueueStatus(handles[i]), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetRts(handles[i]), FT_INVALID_HANDLE);
    EXPECT_EQ(c.call(handles[i]), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(handles[i]), FT_OK);
    EXPECT_EQ(FT_Close(handles[i]), FT_INVALID_HANDLE) << "closed already";
  }
}

// Two threads call on the handle while the device is unplugged and plugged in again, over and
// over: the platform's removal and the calls that find the device gone race each other. Whatever
// call of a thread fails, the next call of that thread finds the handle invalid; once both have
// seen that, the device is plugged in and opened again.
TEST_F(Departures, CallsRacingAnUnplugFindTheDeviceGoneAtOnce) {
  const int id = AddDevice("RACER");
  FT_HANDLE handle = OpenOnceArrived("RACER");
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(FT_SetTimeouts(handle, 1, 1), FT_OK);
  constexpr int kCycles = 40;
  constexpr int kCallers = 2;
  std::atomic<int> cycle{0};         // moved on once the device is open again
  std::atomic<int> seenGone{0};      // callers that met the departure of this cycle
  std::atomic<bool> over{false};
  std::mutex mutex;
  std::map<std::string, int> inconsistent;  // "SetDtr 4, then 0": how often
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&] {
      int mine = 0;
      while (!over.load()) {
        if (cycle.load() != mine) {
          mine = cycle.load();
          continue;
        }
        for (const DepartureCase& c : kFirstCalls) {
          const std::string name = c.name;
          if (name == "Read") continue;  // it would wait for a byte while the device stays
          const FT_STATUS status = c.call(handle);
          if (status == FT_OK) continue;
          const FT_STATUS after = QueueStatus(handle);
          if (after != FT_INVALID_HANDLE || (status != c.status && status != FT_INVALID_HANDLE)) {
            std::lock_guard<std::mutex> lock(mutex);
            ++inconsistent[name + " " + std::to_string(status) + ", then " + std::to_string(after)];
          }
          seenGone.fetch_add(1);
          while (cycle.load() == mine && !over.load()) std::this_thread::yield();
          break;
        }
      }
    });
  }
  struct JoinAtEnd {
    std::atomic<bool>& over;
    std::vector<std::thread>& threads;
    ~JoinAtEnd() {
      over = true;
      for (std::thread& thread : threads) thread.join();
    }
  } joinAtEnd{over, callers};
  int reopened = 0;
  for (int round = 0; round < kCycles; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(MirelSim_Unplug(id), 0);
    ASSERT_TRUE(WaitUntil([&] { return seenGone.load() == kCallers; }));
    seenGone = 0;
    ASSERT_EQ(MirelSim_Plug(id), 0);
    if (OpenOnceArrived("RACER") == handle) ++reopened;
    ASSERT_EQ(FT_SetTimeouts(handle, 1, 1), FT_OK);
    cycle.fetch_add(1);
  }
  EXPECT_EQ(reopened, kCycles);
  std::lock_guard<std::mutex> lock(mutex);
  std::string seen;
  for (const auto& [what, times] : inconsistent) seen += what + ": " + std::to_string(times) + " times; ";
  EXPECT_TRUE(inconsistent.empty()) << "over " << kCycles << " unplugs: " << seen;
}
