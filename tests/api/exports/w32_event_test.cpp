// SPDX-License-Identifier: MIT
// The comm events the Win32 way: what raises each event of the mask, how a wait ends (an event,
// a new mask, a cancel, the handle closed, the device unplugged), overlapped and not, and
// D2XX's FT_SetWaitMask and FT_WaitOnMask on the same events.
#include <cstring>
#include <functional>
#include <thread>

#include "support/w32_fixture.h"

namespace {

constexpr uint8_t kCtsDsr = 0x30;  // the device's default modem status

class W32Events : public W32Test {
 protected:
  void SetUp() override { handle_ = CreateNewDevice("W32EVENTS", true, &id_); }

  // A synchronous wait (no OVERLAPPED): its events, with the call expected to succeed.
  ULONG Wait() {
    ULONG events = 0xDEAD;
    EXPECT_TRUE(FT_W32_WaitCommEvent(handle_, &events, nullptr)) << FT_W32_GetLastError(handle_);
    return events;
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

struct EventCase {
  const char* name;
  ULONG mask;
  std::function<void(FT_HANDLE, int)> stimulus;
};

const EventCase kEvents[] = {
    {"bytes arrive", EV_RXCHAR, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_Send(id, "x", 1), 0); }},
    {"the event character arrives", EV_RXFLAG, [](FT_HANDLE h, int id) {
       FTDCB dcb;
       ASSERT_TRUE(FT_W32_GetCommState(h, &dcb));
       dcb.EvtChar = '\r';
       ASSERT_TRUE(FT_W32_SetCommState(h, &dcb));
       ASSERT_EQ(MirelSim_Send(id, "ab", 2), 0);
       ASSERT_EQ(MirelSim_Send(id, "c\rd", 3), 0);
     }},
    {"the last byte went out", EV_TXEMPTY, [](FT_HANDLE h, int) {
       DWORD written = 0;
       ASSERT_TRUE(FT_W32_WriteFile(h, const_cast<char*>("hello"), 5, &written, nullptr));
     }},
    {"CTS drops", EV_CTS, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, 0x20, 0), 0); }},
    {"DSR drops", EV_DSR, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, 0x10, 0), 0); }},
    {"DCD comes", EV_RLSD, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, kCtsDsr | 0x80, 0), 0); }},
    {"the ring indicator comes", EV_RING,
     [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, kCtsDsr | 0x40, 0), 0); }},
    {"a framing error", EV_ERR, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, kCtsDsr, 0x08), 0); }},
    {"a break", EV_BREAK, [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_SetModemStatus(id, kCtsDsr, 0x10), 0); }},
};

}  // namespace

// With only its event in the mask, each stimulus ends a wait with exactly that event; a wait
// begun before the stimulus (overlapped) and one begun after it (the event was kept) alike.
TEST_F(W32Events, EachEventEndsAWaitOfItsMask) {
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FT_W32_SetCommMask(handle_, c.mask));
    DWORD mask = 0;
    ASSERT_TRUE(FT_W32_GetCommMask(handle_, &mask));
    EXPECT_EQ(mask, c.mask);
    HostOverlapped pending;
    ULONG events = 0xDEAD;
    ASSERT_FALSE(FT_W32_WaitCommEvent(handle_, &events, &pending.overlapped));
    ASSERT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
    EXPECT_TRUE(!HasOverlappedIoCompleted(&pending.overlapped));
    c.stimulus(handle_, id_);
    ASSERT_TRUE(pending.event.WaitFor(5000)) << "the OVERLAPPED's event is signalled at the end";
    DWORD ignored = 0;
    EXPECT_TRUE(FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &ignored, FALSE));
    EXPECT_EQ(events, c.mask);
    EXPECT_TRUE(HasOverlappedIoCompleted(&pending.overlapped));
    // Back to where the case began, so that the next one sees only its own stimulus.
    ASSERT_EQ(MirelSim_SetModemStatus(id_, kCtsDsr, 0), 0);
    ASSERT_TRUE(FT_W32_PurgeComm(handle_, PURGE_RXCLEAR));
    EXPECT_TRUE(WaitUntil([&] {
      const ULONG status = ModemStatus(handle_);
      return (status & 0xF0) == kCtsDsr && (status & 0x1E00) == 0 && Queued(handle_) == 0;
    }));
  }
}

// Kept events are taken together, once; a new mask drops them.
TEST_F(W32Events, KeptEventsAreTakenTogetherAndANewMaskDropsThem) {
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_RXCHAR | EV_TXEMPTY | EV_CTS));
  DWORD written = 0;
  ASSERT_TRUE(FT_W32_WriteFile(handle_, const_cast<char*>("w"), 1, &written, nullptr));
  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x20, 0), 0);
  ASSERT_EQ(MirelSim_Send(id_, "r", 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return (ModemStatus(handle_) & 0x10) == 0 && Queued(handle_) == 1; }));
  EXPECT_EQ(Wait(), ULONG{EV_RXCHAR | EV_TXEMPTY | EV_CTS});
  ASSERT_EQ(MirelSim_Send(id_, "r", 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == 2; }));
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_RXCHAR));
  HostOverlapped pending;
  ULONG events = 0;
  EXPECT_FALSE(FT_W32_WaitCommEvent(handle_, &events, &pending.overlapped)) << "nothing kept under the new mask";
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
  EXPECT_TRUE(FT_W32_CancelIo(handle_));
  DWORD ignored = 0;
  EXPECT_FALSE(FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &ignored, TRUE));
}

// An event already kept ends an overlapped wait before the call returns, with its event
// signalled, as the system's calls do.
TEST_F(W32Events, AKeptEventEndsAnOverlappedWaitAtOnce) {
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_RXCHAR));
  ASSERT_EQ(MirelSim_Send(id_, "k", 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == 1; }));
  HostOverlapped at;
  ULONG events = 0;
  EXPECT_TRUE(FT_W32_WaitCommEvent(handle_, &events, &at.overlapped));
  EXPECT_EQ(events, ULONG{EV_RXCHAR});
  EXPECT_TRUE(at.event.IsSet());
  EXPECT_TRUE(HasOverlappedIoCompleted(&at.overlapped));
}

namespace {

struct EndCase {
  const char* name;  // of the test case
  std::function<void(FT_HANDLE, int)> end;
  BOOL result;
  DWORD error;  // when FALSE
};

const EndCase kEnds[] = {
    // A new mask: TRUE with no events.
    {"NewMask", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_SetCommMask(h, EV_CTS)); }, TRUE, 0},
    {"Cancelled", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CancelIo(h)); }, FALSE, ERROR_OPERATION_ABORTED},
    {"HandleClosed", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CloseHandle(h)); }, FALSE, ERROR_OPERATION_ABORTED},
    {"DeviceUnplugged", [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_Unplug(id), 0); }, FALSE,
     ERROR_DEVICE_NOT_CONNECTED},
};

}  // namespace

class W32WaitEnds : public W32Events, public ::testing::WithParamInterface<EndCase> {};

// An overlapped wait under way ends with each of these.
TEST_P(W32WaitEnds, AWaitUnderWayEnds) {
  const EndCase& c = GetParam();
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_RXCHAR));
  HostOverlapped pending;
  ULONG events = 0xDEAD;
  ASSERT_FALSE(FT_W32_WaitCommEvent(handle_, &events, &pending.overlapped));
  ASSERT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
  c.end(handle_, id_);
  ASSERT_TRUE(pending.event.WaitFor(5000));
  DWORD ignored = 0;
  EXPECT_EQ(FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &ignored, TRUE), c.result);
  if (c.result) {
    EXPECT_EQ(events, 0u);
  } else {
    EXPECT_EQ(FT_W32_GetLastError(handle_), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, W32WaitEnds, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A synchronous wait on a thread of its own ends when the device leaves, whether it leaves
// during the wait or before it.
TEST_F(W32Events, ASynchronousWaitEndsWhenTheDeviceLeaves) {
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_RXCHAR));
  DWORD error = 0;
  ULONG events = 0;
  std::thread waiter([&] {
    EXPECT_FALSE(FT_W32_WaitCommEvent(handle_, &events, nullptr));
    error = FT_W32_GetLastError(handle_);
  });
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  waiter.join();
  EXPECT_EQ(error, DWORD{ERROR_DEVICE_NOT_CONNECTED});
  EXPECT_TRUE(FT_W32_CloseHandle(handle_)) << "a handle whose device left is released";
  EXPECT_FALSE(FT_W32_GetCommMask(handle_, &error));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(W32Events, AWaitWithoutAMaskOrAWrongMaskIsRefused) {
  ULONG events = 0;
  EXPECT_FALSE(FT_W32_WaitCommEvent(handle_, &events, nullptr));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(FT_W32_SetCommMask(handle_, 0x2000));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(FT_W32_WaitCommEvent(handle_, nullptr, nullptr));
  EXPECT_FALSE(FT_W32_GetCommMask(handle_, nullptr));
}

// D2XX's wait mask is the same mask: what one sets, the other sees and waits on.
TEST_F(W32Events, TheD2xxWaitMaskIsTheSameMachinery) {
  ASSERT_EQ(FT_SetWaitMask(handle_, EV_RXCHAR | EV_DSR), FT_OK);
  DWORD mask = 0;
  ASSERT_TRUE(FT_W32_GetCommMask(handle_, &mask));
  EXPECT_EQ(mask, DWORD{EV_RXCHAR | EV_DSR});
  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x10, 0), 0);
  DWORD events = 0;
  EXPECT_EQ(FT_WaitOnMask(handle_, &events), FT_OK);
  EXPECT_EQ(events, DWORD{EV_DSR});
  EXPECT_EQ(FT_SetWaitMask(handle_, 0x4000), FT_INVALID_PARAMETER);
  EXPECT_EQ(FT_WaitOnMask(handle_, nullptr), FT_INVALID_PARAMETER);
  // Whether the close comes before the wait or during it, the wait ends with it.
  std::thread ender([&] { EXPECT_TRUE(FT_W32_CloseHandle(handle_)); });
  EXPECT_EQ(FT_WaitOnMask(handle_, &events), FT_INVALID_HANDLE);
  ender.join();
  EXPECT_EQ(FT_SetWaitMask(handle_, EV_RXCHAR), FT_INVALID_HANDLE);
}
