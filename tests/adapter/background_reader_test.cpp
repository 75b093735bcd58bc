// SPDX-License-Identifier: MIT
// The background reader of the full profile: bytes are taken off the device while the host does
// something else, a full buffer loses nothing, pausing, purging, the event notification, and the
// end of the reader at an unplug or a close. Also a Windows program, on both DLLs (where the
// event is the system's: full_profile_host_test.cpp).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

class BackgroundReader : public FullProfileTest {
 protected:
  void SetUp() override {
    handle_ = OpenNewDevice("READER", &id_);
    ASSERT_EQ(FT_SetTimeouts(handle_, 0, 500), FT_OK);
  }

  void Send(const std::vector<uint8_t>& bytes) { DeviceSends(id_, bytes); }

  // Reads until `count` bytes came or a read brought none within its timeout.
  std::vector<uint8_t> ReadAll(size_t count) {
    std::vector<uint8_t> all;
    EXPECT_EQ(FT_SetTimeouts(handle_, 200, 500), FT_OK);
    while (all.size() < count) {
      const std::vector<uint8_t> part = ReadBytes(handle_, static_cast<DWORD>(count - all.size()));
      if (part.empty()) break;
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

// The device's bytes are in the buffer while the host is not reading, in order.
TEST_F(BackgroundReader, BytesThatArriveWhileTheHostSleepsAreAllThere) {
  const std::vector<uint8_t> bytes = Counting(5000);
  Send(bytes);
  EXPECT_TRUE(WaitUntil([&] { return Queued(handle_) == bytes.size(); })) << Queued(handle_);
  DWORD rx = 0, tx = 9, events = 9;
  ASSERT_EQ(FT_GetStatus(handle_, &rx, &tx, &events), FT_OK);
  EXPECT_EQ(rx, bytes.size());
  EXPECT_EQ(tx, 0u);
  EXPECT_EQ(events, 0u) << "no event was armed";
  EXPECT_EQ(ReadBytes(handle_, 100), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  EXPECT_EQ(Queued(handle_), bytes.size() - 100);
  EXPECT_EQ(ReadAll(bytes.size() - 100), std::vector<uint8_t>(bytes.begin() + 100, bytes.end()));
}

// A full buffer takes no more packets: the rest stays in the device and arrives as the host reads.
TEST_F(BackgroundReader, AFullBufferLosesNothing) {
  ASSERT_EQ(FT_SetUSBParameters(handle_, 100, 0), FT_OK);  // rounded up to 128
  // The size counts from the next transfer: pausing waits for the one under way.
  ASSERT_EQ(FT_StopInTask(handle_), FT_OK);
  ASSERT_EQ(FT_RestartInTask(handle_), FT_OK);
  const std::vector<uint8_t> bytes = Counting(3000);
  Send(bytes);
  EXPECT_TRUE(WaitUntil([&] { return Queued(handle_) > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LE(Queued(handle_), 128u);
  EXPECT_EQ(ReadAll(bytes.size()), bytes);
  EXPECT_EQ(Queued(handle_), 0u);
}

TEST_F(BackgroundReader, PausedReaderTakesNothingUntilRestarted) {
  ASSERT_EQ(FT_StopInTask(handle_), FT_OK);
  Send(Counting(300));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Queued(handle_), 0u);
  ASSERT_EQ(FT_RestartInTask(handle_), FT_OK);
  EXPECT_TRUE(WaitUntil([&] { return Queued(handle_) == 300; })) << Queued(handle_);
}

TEST_F(BackgroundReader, PurgeAndResetEmptyTheBuffer) {
  Send(Counting(200));
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == 200; }));
  ASSERT_EQ(FT_Purge(handle_, FT_PURGE_RX), FT_OK);
  EXPECT_EQ(Queued(handle_), 0u);
  Send(Counting(10));
  EXPECT_EQ(ReadAll(10), Counting(10));
  // A reset purges both sides of the device, and the buffer with them.
  Send(Counting(30));
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == 30; }));
  ASSERT_EQ(FT_ResetDevice(handle_), FT_OK);
  EXPECT_EQ(Queued(handle_), 0u);
}

// A read without a read timeout waits for its count, and what ends the session or the receive
// side ends it: an unplug, FT_Close on another thread, a purge of the receive side. It returns
// the bytes that came before (taken from the buffer as they arrived), FT_OK; before any byte came
// an unplug gives FT_IO_ERROR, and a close FT_INVALID_HANDLE, the handle being the host's no more.
// A device that falls silent while the read waits (no status packets while it has nothing to
// send) leaves the IN transfer that the read makes itself waiting in the driver: the end must
// reach that transfer too.
struct ReadEnder {
  const char* name;
  uint32_t arrived;  // bytes there before the read
  bool silent;
  FT_STATUS (*end)(FT_HANDLE handle, int id);
  FT_STATUS status;
};

FT_STATUS Unplug(FT_HANDLE, int id) { return static_cast<FT_STATUS>(MirelSim_Unplug(id)); }
FT_STATUS Close(FT_HANDLE handle, int) { return FT_Close(handle); }
FT_STATUS PurgeReceive(FT_HANDLE handle, int) { return FT_Purge(handle, FT_PURGE_RX); }

const ReadEnder kReadEnders[] = {
    {"unplug with bytes", 20, false, Unplug, FT_OK},
    {"unplug with none", 0, false, Unplug, FT_IO_ERROR},
    {"unplug with none silent", 0, true, Unplug, FT_IO_ERROR},
    {"close with bytes", 20, false, Close, FT_OK},
    {"close with none", 0, false, Close, FT_INVALID_HANDLE},
    {"close with none silent", 0, true, Close, FT_INVALID_HANDLE},
    {"purge with bytes", 20, false, PurgeReceive, FT_OK},
    {"purge with none", 0, false, PurgeReceive, FT_OK},
    {"purge with bytes silent", 20, true, PurgeReceive, FT_OK},
    {"purge with none silent", 0, true, PurgeReceive, FT_OK},
};

class ReadWithoutTimeout : public BackgroundReader, public ::testing::WithParamInterface<ReadEnder> {};

TEST_P(ReadWithoutTimeout, WaitsForItsCountUntilEnded) {
  const ReadEnder& c = GetParam();
  if (c.arrived != 0) {
    Send(Counting(c.arrived));
    ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == c.arrived; }));
  }
  std::atomic<bool> returned{false};
  std::vector<uint8_t> got;
  FT_STATUS status = 0xFF;
  std::thread reader([&] {
    std::vector<uint8_t> bytes(100);
    DWORD count = 0;
    status = FT_Read(handle_, bytes.data(), 100, &count);
    bytes.resize(count <= 100 ? count : 0);
    got = bytes;
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The read now makes its transfers itself; the next one waits for bytes, with no request timeout
  // of the driver either: only the end can end it.
  if (c.silent) {
    ASSERT_EQ(FT_SetTimeouts(handle_, 0, 0), FT_OK);
    ASSERT_EQ(MirelSim_SetSilent(id_, 1), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned.load()) << "the read waits for its count";
  EXPECT_EQ(c.end(handle_, id_), FT_OK);
  // A read that was not ended gets its count from the device, so that the case fails instead of hanging.
  if (!WaitUntil([&] { return returned.load(); }, 3000)) {
    ADD_FAILURE() << "the read was not ended";
    MirelSim_Send(id_, Counting(100).data(), 100);
  }
  reader.join();
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(got, Counting(c.arrived));
}

INSTANTIATE_TEST_SUITE_P(Enders, ReadWithoutTimeout, ::testing::ValuesIn(kReadEnders),
                         [](const ::testing::TestParamInfo<ReadEnder>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) ch = ch == ' ' ? '_' : ch;
                           return name;
                         });

// A pause also stops the transfer of a read under way: what the device sends meanwhile stays in
// the device until the restart, and the read then gets it.
TEST_F(BackgroundReader, APauseStopsTheTransferOfAReadUnderWay) {
  std::atomic<bool> returned{false};
  std::vector<uint8_t> got(10);
  std::thread reader([&] {
    DWORD count = 0;
    EXPECT_EQ(FT_Read(handle_, got.data(), 10, &count), FT_OK);
    got.resize(count <= 10 ? count : 0);
    returned = true;
  });
  // The read makes its transfers itself; then the one under way waits for bytes, with no request
  // timeout of the driver either.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(FT_SetTimeouts(handle_, 0, 0), FT_OK);
  ASSERT_EQ(MirelSim_SetSilent(id_, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(FT_StopInTask(handle_), FT_OK);
  Send(Counting(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Queued(handle_), 0u);
  EXPECT_FALSE(returned.load());
  ASSERT_EQ(FT_RestartInTask(handle_), FT_OK);
  reader.join();
  EXPECT_EQ(got, Counting(10));
}

#if !defined(_WIN32)
// The host's EVENT_HANDLE is signalled when bytes arrive and when the modem status changes, and
// not any more once FT_Close has returned (the host may then destroy it).
TEST_F(BackgroundReader, EventNotificationSignalsTheHostsEvent) {
  EVENT_HANDLE event;
  pthread_mutex_init(&event.eMutexVar, nullptr);
  pthread_cond_init(&event.eCondVar, nullptr);
  event.iVar = 0;
  ASSERT_EQ(FT_SetEventNotification(handle_, FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS, &event), FT_OK);
  auto awaitSignal = [&] {
    pthread_mutex_lock(&event.eMutexVar);
    timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 5;
    int waited = 0;
    while (event.iVar == 0 && waited == 0) waited = pthread_cond_timedwait(&event.eCondVar, &event.eMutexVar, &limit);
    const bool signalled = event.iVar != 0;
    event.iVar = 0;
    pthread_mutex_unlock(&event.eMutexVar);
    return signalled;
  };

  Send(Counting(10));
  ASSERT_TRUE(awaitSignal());
  DWORD events = 0;
  ASSERT_TRUE(WaitUntil([&] {
    DWORD more = 0;
    EXPECT_EQ(FT_GetEventStatus(handle_, &more), FT_OK);
    events |= more;
    return (events & FT_EVENT_RXCHAR) != 0;
  }));
  EXPECT_EQ(ReadAll(10), Counting(10));

  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x10, 0), 0);  // DSR drops
  ASSERT_TRUE(awaitSignal());
  EXPECT_TRUE(WaitUntil([&] {
    DWORD more = 0;
    EXPECT_EQ(FT_GetEventStatus(handle_, &more), FT_OK);
    return (more & FT_EVENT_MODEM_STATUS) != 0;
  }));

  // Closing with the notification armed: nothing signals the event after FT_Close returned.
  Send(Counting(10));
  ASSERT_EQ(FT_Close(handle_), FT_OK);
  pthread_mutex_lock(&event.eMutexVar);
  event.iVar = 0;
  pthread_mutex_unlock(&event.eMutexVar);
  Send(Counting(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pthread_mutex_lock(&event.eMutexVar);
  EXPECT_EQ(event.iVar, 0);
  pthread_mutex_unlock(&event.eMutexVar);
  pthread_cond_destroy(&event.eCondVar);
  pthread_mutex_destroy(&event.eMutexVar);
}
#endif

// The read timeout counts from the start of the call: a read returns when its count is there
// or when the timeout has passed, with the bytes that came (FT_OK), however the bytes trickle in.
// A timeout of 0 is none: the read waits for its count. The device sends `chunk` bytes every
// `everyMs` (counting bytes, so that their order is checked).
struct StreamCase {
  const char* name;
  uint32_t chunk;
  uint32_t everyMs;
  DWORD timeoutMs;
  DWORD wanted;
  uint32_t earliestMs;  // the read cannot have returned sooner
  uint32_t latestMs;    // nor later (a loaded machine's slack included)
  bool complete;        // it returns with its count
};

const StreamCase kStreams[] = {
    // One byte every 300 ms against a 1000 ms timeout: back after 1 s with the 3 or 4 that came.
    {"trickle", 1, 300, 1000, 100, 990, 1600, false},
    // 190 bytes/s against 500 ms: back after 0.5 s with about 95 of the 1024 asked for.
    {"steady stream", 19, 100, 500, 1024, 490, 1100, false},
    // The same stream fills a read of 50 long before its 5 s timeout.
    {"count first", 19, 100, 5000, 50, 150, 1500, true},
    // Nothing comes: the timeout, with nothing.
    {"silence", 0, 100, 200, 10, 190, 800, false},
    // No timeout: the read waits for its count.
    {"no timeout", 10, 50, 0, 60, 200, 3000, true},
};

class ReadTimeout : public BackgroundReader, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ReadTimeout, CountsFromTheStartOfTheCall) {
  const StreamCase& c = GetParam();
  ASSERT_EQ(FT_SetTimeouts(handle_, c.timeoutMs, 500), FT_OK);
  const std::vector<uint8_t> all = Counting(c.chunk != 0 ? 4000 : 0);
  std::atomic<bool> stop{false};
  std::thread device([&] {
    for (size_t sent = 0; c.chunk != 0 && !stop.load() && sent + c.chunk <= all.size(); sent += c.chunk) {
      DeviceSends(id_, std::vector<uint8_t>(all.begin() + sent, all.begin() + sent + c.chunk));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.everyMs));
    }
  });
  std::vector<uint8_t> bytes(c.wanted);
  DWORD got = 0xFFFFFFFF;
  const auto start = std::chrono::steady_clock::now();
  const FT_STATUS status = FT_Read(handle_, bytes.data(), c.wanted, &got);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  stop = true;
  device.join();
  EXPECT_EQ(status, FT_OK);
  ASSERT_LE(got, c.wanted);
  EXPECT_EQ(got == c.wanted, c.complete) << got;
  if (c.chunk != 0) {
    EXPECT_GT(got, 0u);
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + got), std::vector<uint8_t>(all.begin(), all.begin() + got));
  EXPECT_GE(took.count(), c.earliestMs);
  EXPECT_LT(took.count(), c.latestMs);
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadTimeout, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) ch = ch == ' ' ? '_' : ch;
                           return name;
                         });

// Unplugs, plugs, closes and opens while another thread reads, writes and polls: every call
// returns (no deadlock), with a status of its own, and the sanitizer builds see no race.
TEST_F(BackgroundReader, SurvivesUnplugAndCloseWhileInUse) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  std::atomic<FT_HANDLE> current{handle_};
  std::atomic<bool> done{false};
  std::thread user([&] {
    uint8_t bytes[256];
    while (!done.load()) {
      FT_HANDLE h = current.load();
      DWORD count = 0, queued = 0;
      const FT_STATUS wrote = FT_Write(h, bytes, 64, &count);
      EXPECT_TRUE(wrote == FT_OK || wrote == FT_INVALID_HANDLE || wrote == FT_FAILED_TO_WRITE_DEVICE) << wrote;
      const FT_STATUS polled = FT_GetQueueStatus(h, &queued);
      EXPECT_TRUE(polled == FT_OK || polled == FT_INVALID_HANDLE) << polled;
      // A read that an unplug ends before any byte came: FT_IO_ERROR.
      const FT_STATUS read = FT_Read(h, bytes, sizeof bytes, &count);
      EXPECT_TRUE(read == FT_OK || read == FT_INVALID_HANDLE || read == FT_IO_ERROR) << read;
    }
  });
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (round % 2 == 0) {
      ASSERT_EQ(MirelSim_Unplug(id_), 0);
      ASSERT_EQ(MirelSim_Plug(id_), 0);
      Settle();
      ASSERT_TRUE(WaitUntil([&] {
        FT_HANDLE h = nullptr;
        const FT_STATUS status = FT_OpenEx(const_cast<char*>("READER"), FT_OPEN_BY_SERIAL_NUMBER, &h);
        if (status == FT_OK) current = h;
        return status == FT_OK;
      }));
    } else {
      ASSERT_EQ(FT_Close(current.load()), FT_OK);
      current = Open("READER");
    }
    ASSERT_EQ(FT_SetTimeouts(current.load(), 5, 500), FT_OK);
  }
  done = true;
  user.join();
  EXPECT_EQ(FT_Close(current.load()), FT_OK);
}
