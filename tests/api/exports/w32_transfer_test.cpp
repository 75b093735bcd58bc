// SPDX-License-Identifier: MIT
// Moving bytes the Win32 way: when a read returns under each kind of timeouts, what the line
// state does to the paced line's timing, synchronous and overlapped reads and writes and how
// each ends, the line errors and queues of FT_W32_ClearCommError, purging, and the receive
// buffer's size.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/w32_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Requests = std::vector<MirelSimVendorRequest>;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class W32Transfers : public W32Test {
 protected:
  void SetUp() override { handle_ = CreateNewDevice("W32XFER", true, &id_); }

  // Waits until the receive buffer holds `count` bytes (FT_W32_ClearCommError would take the
  // line errors too).
  void AwaitQueued(DWORD count) {
    ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) == count; }));
  }

  // A synchronous read of up to `wanted` bytes (no OVERLAPPED), expected to succeed.
  std::string Read(DWORD wanted) {
    std::string bytes(wanted, '\0');
    DWORD got = 0xFFFF;
    EXPECT_TRUE(FT_W32_ReadFile(handle_, bytes.data(), wanted, &got, nullptr)) << FT_W32_GetLastError(handle_);
    bytes.resize(got <= wanted ? got : 0);
    return bytes;
  }

  // Starts an overlapped read, expected to go pending.
  void StartRead(HostOverlapped* pending, char* buffer, DWORD size) {
    DWORD got = 0;
    EXPECT_FALSE(FT_W32_ReadFile(handle_, buffer, size, &got, &pending->overlapped));
    EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
  }

  // The end of an overlapped operation, waiting for it: its result, count and error.
  BOOL Result(HostOverlapped* pending, DWORD* count, DWORD* error) {
    const BOOL result = FT_W32_GetOverlappedResult(handle_, &pending->overlapped, count, TRUE);
    *error = result ? ERROR_SUCCESS : FT_W32_GetLastError(handle_);
    return result;
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

struct TimeoutCase {
  const char* name;
  FTTIMEOUTS timeouts;
  std::string before;  // the device sends it before the read
  DWORD wanted;
  std::string got;
  int64_t atLeastMs;   // the read returns no sooner
};

const TimeoutCase kTimeouts[] = {
    {"interval MAXDWORD, totals 0: at once, with nothing", {MAXDWORD, 0, 0, 0, 0}, "", 10, "", 0},
    {"interval MAXDWORD, totals 0: at once, with what is there", {MAXDWORD, 0, 0, 0, 0}, "abc", 10, "abc", 0},
    {"first byte: nothing within the constant", {MAXDWORD, MAXDWORD, 150, 0, 0}, "", 10, "", 150},
    {"first byte: what is there ends it at once", {MAXDWORD, MAXDWORD, 5000, 0, 0}, "ab", 10, "ab", 0},
    {"the constant: what came", {0, 0, 150, 0, 0}, "abcd", 10, "abcd", 150},
    {"multiplier x count + constant", {0, 20, 50, 0, 0}, "", 5, "", 150},
    {"the count ends it before the limit", {0, 0, 5000, 0, 0}, "abcdef", 4, "abcd", 0},
    {"the interval after the first bytes", {60, 0, 0, 0, 0}, "abc", 10, "abc", 60},
};

}  // namespace

TEST_F(W32Transfers, AReadReturnsAsItsTimeoutsSay) {
  for (const TimeoutCase& c : kTimeouts) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FT_W32_PurgeComm(handle_, PURGE_RXCLEAR));
    FTTIMEOUTS timeouts = c.timeouts;
    ASSERT_TRUE(FT_W32_SetCommTimeouts(handle_, &timeouts));
    FTTIMEOUTS back{};
    ASSERT_TRUE(FT_W32_GetCommTimeouts(handle_, &back));
    EXPECT_EQ(std::memcmp(&back, &timeouts, sizeof back), 0);
    if (!c.before.empty()) DeviceSends(id_, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    AwaitQueued(static_cast<DWORD>(c.before.size()));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Read(c.wanted), c.got);
    const Clock::duration took = Clock::now() - start;
    // The library's clock counts whole milliseconds, so a read may end up to one before its limit.
    EXPECT_GE(took, std::chrono::milliseconds(c.atLeastMs - 1));
    EXPECT_LT(took, std::chrono::milliseconds(c.atLeastMs + 1000));
  }
}

// Bytes that trickle in over a line paced at 300 baud (one every 33 ms): the interval counts
// from each byte, the total from the call, and "first byte" returns with the first that came.
TEST_F(W32Transfers, ATrickleEndsAReadAsItsTimeoutsSay) {
  struct Case {
    const char* name;
    FTTIMEOUTS timeouts;
    DWORD fewest;  // of the 10 bytes sent, the read takes at least
    DWORD most;    // and at most
    int64_t atLeastMs;
    int64_t belowMs;
  };
  const Case cases[] = {
      {"the interval, from each byte", {100, 0, 0, 0, 0}, 10, 10, 300, 2000},
      {"the total, from the call", {0, 0, 200, 0, 0}, 1, 9, 199, 1200},
      {"first byte", {MAXDWORD, MAXDWORD, 5000, 0, 0}, 1, 9, 0, 1000},
  };
  ASSERT_EQ(FT_SetBaudRate(handle_, FT_BAUD_300), FT_OK);
  const std::vector<uint8_t> bytes = Counting(10, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FTTIMEOUTS timeouts = c.timeouts;
    ASSERT_TRUE(FT_W32_SetCommTimeouts(handle_, &timeouts));
    ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
    DeviceSends(id_, bytes);
    const Clock::time_point start = Clock::now();
    const std::string got = Read(20);
    const int64_t took = MsSince(start);
    EXPECT_GE(got.size(), c.fewest);
    EXPECT_LE(got.size(), c.most);
    EXPECT_EQ(got, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got.size())));
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LT(took, c.belowMs);
    ASSERT_EQ(MirelSim_SetPacing(id_, 0), 0);  // what is still on the line comes at once
    AwaitQueued(static_cast<DWORD>(bytes.size() - got.size()));
    ASSERT_TRUE(FT_W32_PurgeComm(handle_, PURGE_RXCLEAR));
  }
}

// Timeouts all 0 (a new handle's): a read waits for its count, however the bytes come.
TEST_F(W32Transfers, WithoutTimeoutsAReadWaitsForItsCount) {
  DeviceSends(id_, {'1', '2'});
  AwaitQueued(2);
  char buffer[6] = {};
  HostOverlapped pending;
  StartRead(&pending, buffer, sizeof buffer);
  AwaitQueued(0);
  EXPECT_FALSE(pending.event.WaitFor(100)) << "two of six";
  DeviceSends(id_, {'3', '4', '5', '6', '7'});
  DWORD got = 0, error = 0;
  EXPECT_TRUE(Result(&pending, &got, &error)) << error;
  EXPECT_EQ(std::string(buffer, got), "123456");
  EXPECT_EQ(Read(1), "7");
}

// Any count: a write of several of the OUT pipe's transfers comes back whole.
TEST_F(W32Transfers, ALoopbackComesBackByteForByte) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  const std::vector<uint8_t> bytes = Counting(10000, 7);
  DWORD written = 0;
  ASSERT_TRUE(FT_W32_WriteFile(handle_, const_cast<uint8_t*>(bytes.data()), 10000, &written, nullptr));
  EXPECT_EQ(written, 10000u);
  const std::string back = Read(10000);
  EXPECT_EQ(back, std::string(bytes.begin(), bytes.end()));
}

// The writes that end under way, with the bytes that went out: on devices emulated behind usbfs a
// cancelled transfer reports none of its bytes, so these run on the simulated bus only.
class W32WritesSimulatedBusOnly : public W32Transfers {};

// On a line paced at 300 baud (30 bytes a second, the device taking no more than its 256-byte
// buffer holds), a write of 1000 bytes ends on its limit: multiplier x count + constant ms since
// it began, TRUE with the bytes that went out, which the device has.
TEST_F(W32WritesSimulatedBusOnly, AWriteEndsOnItsLimitWithTheBytesThatWentOut) {
  struct Case {
    DWORD multiplier;
    DWORD constant;
    int64_t limitMs;
  };
  ASSERT_EQ(FT_SetBaudRate(handle_, FT_BAUD_300), FT_OK);
  for (const Case& c : {Case{0, 400, 400}, Case{1, 100, 1100}}) {
    SCOPED_TRACE(c.limitMs);
    SetTimeouts(handle_, 0, 0, 0, c.multiplier, c.constant);
    ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
    const std::vector<uint8_t> bytes = Counting(1000, 5);
    DWORD written = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(FT_W32_WriteFile(handle_, const_cast<uint8_t*>(bytes.data()), 1000, &written, nullptr));
    const int64_t took = MsSince(start);
    EXPECT_GE(took, c.limitMs - 10);
    EXPECT_LT(took, c.limitMs + 1000);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 1000u);
    ASSERT_EQ(MirelSim_SetPacing(id_, 0), 0);
    EXPECT_EQ(DeviceReceived(id_, 1000), std::vector<uint8_t>(bytes.begin(), bytes.begin() + written));
  }
}

namespace {

struct WriteEndCase {
  const char* name;  // of the test case
  void (*end)(FT_HANDLE, int);
  DWORD error;
};

const WriteEndCase kWriteEnds[] = {
    {"Cancelled", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CancelIo(h)); }, ERROR_OPERATION_ABORTED},
    {"WritesAborted", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_PurgeComm(h, PURGE_TXABORT)); }, ERROR_OPERATION_ABORTED},
    {"DeviceUnplugged", [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_Unplug(id), 0); }, ERROR_DEVICE_NOT_CONNECTED},
};

}  // namespace

class W32WriteEndsSimulatedBusOnly : public W32WritesSimulatedBusOnly,
                                     public ::testing::WithParamInterface<WriteEndCase> {};

// An overlapped write under way on a slow line (timeouts all 0: it would take half a minute)
// ends with each of these, with the bytes that went out.
TEST_P(W32WriteEndsSimulatedBusOnly, AnOverlappedWriteUnderWayEnds) {
  const WriteEndCase& c = GetParam();
  ASSERT_EQ(FT_SetBaudRate(handle_, FT_BAUD_300), FT_OK);
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  const std::vector<uint8_t> bytes = Counting(1000, 3);
  HostOverlapped pending;
  DWORD written = 0;
  ASSERT_FALSE(FT_W32_WriteFile(handle_, const_cast<uint8_t*>(bytes.data()), 1000, &written, &pending.overlapped));
  ASSERT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
  // Under way once its first bytes crossed the line.
  ASSERT_TRUE(WaitUntil([&] { return MirelSim_Received(id_, nullptr, 0) != 0; }));
  c.end(handle_, id_);
  ASSERT_TRUE(pending.event.WaitFor(5000));
  DWORD error = 0;
  EXPECT_FALSE(Result(&pending, &written, &error));
  EXPECT_EQ(error, c.error);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Ends, W32WriteEndsSimulatedBusOnly, ::testing::ValuesIn(kWriteEnds),
                         [](const ::testing::TestParamInfo<WriteEndCase>& info) { return std::string(info.param.name); });

// A cancel that comes as the write starts, whenever it comes: before its lane takes it, while
// the lane sets it going (most often the first write of a handle, whose lane starts with it), or
// under way. The device takes nothing (its OUT pipe stalled), so a write the cancel missed would
// never end, nor would the close that waits for it.
TEST_F(W32WritesSimulatedBusOnly, ACancelAsTheWriteStartsEndsIt) {
  struct Unstall {  // a write the cancel missed ends, and the case with it
    int id;
    ~Unstall() { MirelSim_StallPipe(id, 0x02, 0); }
  } unstall{id_};
  ASSERT_EQ(MirelSim_StallPipe(id_, 0x02, 1), 0);
  char bytes[64] = {};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(FT_W32_CloseHandle(handle_));
    handle_ = CreateFile("W32XFER", FT_OPEN_BY_SERIAL_NUMBER, true);
    ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
    for (int write = 0; write < 3; ++write) {
      HostOverlapped pending;
      DWORD written = 0;
      ASSERT_FALSE(FT_W32_WriteFile(handle_, bytes, sizeof bytes, &written, &pending.overlapped));
      ASSERT_TRUE(FT_W32_CancelIo(handle_));
      ASSERT_TRUE(pending.event.WaitFor(5000)) << "write " << write;
      DWORD error = 0;
      EXPECT_FALSE(Result(&pending, &written, &error));
      EXPECT_EQ(error, DWORD{ERROR_OPERATION_ABORTED});
    }
  }
}

// Overlapped: the event is reset as the operation starts and signalled at its end; its result,
// looked at before, is incomplete; two reads complete in the order they were started.
TEST_F(W32Transfers, OverlappedOperationsEndInOrderWithTheirEvent) {
  char first[4] = {}, second[4] = {};
  HostOverlapped a, b;
  a.event.Set();
  StartRead(&a, first, sizeof first);
  StartRead(&b, second, sizeof second);
  EXPECT_FALSE(a.event.IsSet()) << "reset as the read started";
  EXPECT_FALSE(HasOverlappedIoCompleted(&a.overlapped));
  DWORD got = 0;
  EXPECT_FALSE(FT_W32_GetOverlappedResult(handle_, &a.overlapped, &got, FALSE));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_INCOMPLETE});
  DeviceSends(id_, {'0', '1', '2', '3', '4', '5', '6', '7'});
  ASSERT_TRUE(b.event.WaitFor(5000));
  ASSERT_TRUE(a.event.IsSet());
  DWORD error = 0;
  EXPECT_TRUE(Result(&a, &got, &error));
  EXPECT_EQ(std::string(first, got), "0123");
  EXPECT_TRUE(Result(&b, &got, &error));
  EXPECT_EQ(std::string(second, got), "4567");
  EXPECT_TRUE(HasOverlappedIoCompleted(&b.overlapped));
  EXPECT_EQ(b.overlapped.InternalHigh, 4u);

  // A write, and a read that returns at once: that one ends before the call returns.
  HostOverlapped w;
  DWORD written = 0;
  BOOL done = FT_W32_WriteFile(handle_, const_cast<char*>("out"), 3, &written, &w.overlapped);
  if (!done) {
    EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_IO_PENDING});
    done = Result(&w, &written, &error);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(MirelSim_Received(id_, nullptr, 0), 3u);
  SetTimeouts(handle_, MAXDWORD, 0, 0);
  HostOverlapped now;
  EXPECT_TRUE(FT_W32_ReadFile(handle_, first, sizeof first, &got, &now.overlapped));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(now.event.IsSet());
}

namespace {

struct ReadEndCase {
  const char* name;  // of the test case
  void (*end)(FT_HANDLE, int);
  std::string before;  // the device sends it before the read, which takes it
  BOOL result;
  DWORD error;  // when FALSE
  // The device falls silent while the read waits (no status packets while it has nothing to
  // send): the IN transfer that the read makes itself waits in the driver, and the end must reach it.
  bool silent = false;
};

const ReadEndCase kReadEnds[] = {
    {"Cancelled", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CancelIo(h)); }, "", FALSE, ERROR_OPERATION_ABORTED},
    {"CancelledWithBytes", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CancelIo(h)); }, "ab", FALSE,
     ERROR_OPERATION_ABORTED},
    {"ReadsAborted", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_PurgeComm(h, PURGE_RXABORT)); }, "", FALSE,
     ERROR_OPERATION_ABORTED},
    {"CancelledSilent", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CancelIo(h)); }, "", FALSE, ERROR_OPERATION_ABORTED,
     true},
    {"ReadsAbortedSilent", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_PurgeComm(h, PURGE_RXABORT)); }, "", FALSE,
     ERROR_OPERATION_ABORTED, true},
    {"HandleClosed", [](FT_HANDLE h, int) { ASSERT_TRUE(FT_W32_CloseHandle(h)); }, "", FALSE, ERROR_OPERATION_ABORTED},
    {"DeviceUnplugged", [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_Unplug(id), 0); }, "", FALSE,
     ERROR_DEVICE_NOT_CONNECTED},
    // The bytes that came before the device left are the read's.
    {"DeviceUnpluggedWithBytes", [](FT_HANDLE, int id) { ASSERT_EQ(MirelSim_Unplug(id), 0); }, "ab", TRUE, 0},
};

}  // namespace

class W32ReadEnds : public W32Transfers, public ::testing::WithParamInterface<ReadEndCase> {};

// An overlapped read under way (timeouts all 0: it would wait for ever) ends with each of these,
// with the bytes it took.
TEST_P(W32ReadEnds, AnOverlappedReadUnderWayEnds) {
  const ReadEndCase& c = GetParam();
  if (!c.before.empty()) {
    DeviceSends(id_, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    AwaitQueued(static_cast<DWORD>(c.before.size()));
  }
  char buffer[10] = {};
  HostOverlapped pending;
  StartRead(&pending, buffer, sizeof buffer);
  AwaitQueued(0);  // the read took what came
  if (c.silent) {
    // No request timeout of the driver either: only the end can end the transfer.
    ASSERT_EQ(FT_SetTimeouts(handle_, 0, 0), FT_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the read makes its transfers
    ASSERT_EQ(MirelSim_SetSilent(id_, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  c.end(handle_, id_);
  ASSERT_TRUE(pending.event.WaitFor(5000));
  EXPECT_TRUE(HasOverlappedIoCompleted(&pending.overlapped));
  DWORD got = 0, error = 0;
  EXPECT_EQ(Result(&pending, &got, &error), c.result);
  EXPECT_EQ(std::string(buffer, got), c.before);
  if (!c.result) {
    EXPECT_EQ(error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, W32ReadEnds, ::testing::ValuesIn(kReadEnds),
                         [](const ::testing::TestParamInfo<ReadEndCase>& info) { return std::string(info.param.name); });

// Closing ends every operation under way before it returns.
TEST_F(W32Transfers, ClosingEndsEveryOperationBeforeItReturns) {
  ASSERT_TRUE(FT_W32_SetCommMask(handle_, EV_CTS));
  char buffer[4] = {};
  HostOverlapped read, wait;
  StartRead(&read, buffer, sizeof buffer);
  ULONG events = 0;
  ASSERT_FALSE(FT_W32_WaitCommEvent(handle_, &events, &wait.overlapped));
  ASSERT_TRUE(FT_W32_CloseHandle(handle_));
  for (HostOverlapped* ended : {&read, &wait}) {
    EXPECT_TRUE(ended->event.IsSet());
    EXPECT_TRUE(HasOverlappedIoCompleted(&ended->overlapped));
    EXPECT_EQ(ended->overlapped.Internal, DWORD{ERROR_OPERATION_ABORTED});
  }
}

// A handle opened without FILE_FLAG_OVERLAPPED runs every call on the caller's thread, with an
// OVERLAPPED or without.
TEST_F(W32Transfers, AHandleNotOpenedOverlappedRunsCallsAtOnce) {
  ASSERT_TRUE(FT_W32_CloseHandle(handle_));
  handle_ = CreateFile("W32XFER", FT_OPEN_BY_SERIAL_NUMBER, false);
  ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
  SetTimeouts(handle_, 0, 0, 100);
  DeviceSends(id_, {'x', 'y'});
  char buffer[8] = {};
  HostOverlapped ignored;
  DWORD got = 0;
  EXPECT_TRUE(FT_W32_ReadFile(handle_, buffer, sizeof buffer, &got, &ignored.overlapped));
  EXPECT_EQ(std::string(buffer, got), "xy");
  EXPECT_FALSE(FT_W32_ReadFile(handle_, buffer, sizeof buffer, nullptr, nullptr)) << "no count pointer";
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(FT_W32_ReadFile(handle_, nullptr, 1, &got, nullptr));
  EXPECT_TRUE(FT_W32_ReadFile(handle_, nullptr, 0, &got, nullptr));
  EXPECT_EQ(got, 0u);
}

// ---- Errors and purge ----------------------------------------------------------------------

TEST_F(W32Transfers, ClearCommErrorGivesTheLineErrorsSinceTheLastCall) {
  struct Case {
    uint8_t line;
    DWORD errors;
  };
  const Case cases[] = {
      {0x02, CE_OVERRUN}, {0x04, CE_RXPARITY}, {0x08, CE_FRAME}, {0x10, CE_BREAK},
      {0x0E, CE_OVERRUN | CE_RXPARITY | CE_FRAME}, {0x60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.line});
    ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x30, c.line), 0);
    DeviceSends(id_, {'e'});
    AwaitQueued(1);
    DWORD errors = 0xFFFF;
    FTCOMSTAT status;
    std::memset(&status, 0xA5, sizeof status);
    ASSERT_TRUE(FT_W32_ClearCommError(handle_, &errors, &status));
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(status.cbInQue, 1u);
    EXPECT_EQ(status.cbOutQue, 0u);
    EXPECT_EQ(status.fCtsHold, 0u);
    ASSERT_TRUE(FT_W32_ClearCommError(handle_, &errors, nullptr));
    EXPECT_EQ(errors, 0u) << "taken by the first call";
    EXPECT_EQ(Read(1), "e");
    ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x30, 0), 0);
    DeviceSends(id_, {'-'});
    AwaitQueued(1);
    EXPECT_EQ(Read(1), "-");
  }
}

TEST_F(W32Transfers, PurgingSendsTheDevicesRequestsAndDropsWhatCame) {
  struct Case {
    DWORD mask;
    BOOL result;
    Requests requests;
  };
  const Case cases[] = {
      {PURGE_RXCLEAR, TRUE, {{0, 1, 0}}},
      {PURGE_TXCLEAR, TRUE, {{0, 2, 0}}},
      {PURGE_RXCLEAR | PURGE_TXCLEAR, TRUE, {{0, 1, 0}, {0, 2, 0}}},
      {PURGE_RXABORT | PURGE_TXABORT, TRUE, {}},
      {0, FALSE, {}},
      {0x10, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const size_t before = VendorRequests(id_).size();
    EXPECT_EQ(FT_W32_PurgeComm(handle_, c.mask), c.result);
    const Requests all = VendorRequests(id_);
    EXPECT_EQ(Requests(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.requests);
  }
  DeviceSends(id_, {'d', 'r', 'o', 'p'});
  AwaitQueued(4);
  ASSERT_TRUE(FT_W32_PurgeComm(handle_, PURGE_RXCLEAR));
  AwaitQueued(0);
}

// With fAbortOnError, a line error ends reads and writes until FT_W32_ClearCommError takes it.
TEST_F(W32Transfers, ALineErrorStopsTransfersUntilItIsTaken) {
  FTDCB dcb{};
  ASSERT_TRUE(FT_W32_GetCommState(handle_, &dcb));
  dcb.fAbortOnError = 1;
  ASSERT_TRUE(FT_W32_SetCommState(handle_, &dcb));
  SetTimeouts(handle_, 0, 0, 2000);
  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x30, 0x08), 0);
  DeviceSends(id_, {'f'});
  AwaitQueued(1);
  char byte = 0;
  DWORD count = 0;
  EXPECT_FALSE(FT_W32_ReadFile(handle_, &byte, 1, &count, nullptr));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_OPERATION_ABORTED});
  EXPECT_FALSE(FT_W32_WriteFile(handle_, &byte, 1, &count, nullptr));
  DWORD errors = 0;
  ASSERT_TRUE(FT_W32_ClearCommError(handle_, &errors, nullptr));
  EXPECT_EQ(errors, DWORD{CE_FRAME});
  EXPECT_EQ(Read(1), "f");
}

// The receive buffer takes what its size lets it; the rest waits in the device, and nothing is
// lost.
TEST_F(W32Transfers, SetupCommSizesTheReceiveBuffer) {
  ASSERT_TRUE(FT_W32_SetupComm(handle_, 1, 4096));
  // The transfer under way was sized for the old buffer; the next ones for the new.
  DeviceSends(id_, {'x'});
  AwaitQueued(1);
  EXPECT_EQ(Read(1), "x");
  const std::vector<uint8_t> bytes = Counting(300, 1);
  DeviceSends(id_, bytes);
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) != 0; }));
  FTCOMSTAT status{};
  ASSERT_TRUE(FT_W32_ClearCommError(handle_, nullptr, &status));
  EXPECT_LE(status.cbInQue, 64u) << "the smallest size, 64 bytes";
  SetTimeouts(handle_, 0, 0, 2000);
  EXPECT_EQ(Read(300), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(FT_W32_SetupComm(handle_, 1u << 20, 0)) << "a size beyond the largest is the largest";
}
