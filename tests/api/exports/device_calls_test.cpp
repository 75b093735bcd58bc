// SPDX-License-Identifier: MIT
// The device calls beyond the classic set, which only the full profile serves (the line
// settings of both profiles are in line_setting_test.cpp): the vendor requests each one sends,
// its statuses for values out of range, null pointers, a refusing device and a handle that names
// no open device, and what the simulated device makes of the requests.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

using Requests = std::vector<MirelSimVendorRequest>;

struct CallCase {
  const char* name;
  FT_STATUS (*call)(FT_HANDLE);
  FT_STATUS status;
  Requests requests;  // what the device receives, in order
};

const CallCase kCalls[] = {
    {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }, FT_OK, {{1, 0x0101, 0}}},
    {"ClrDtr", [](FT_HANDLE h) { return FT_ClrDtr(h); }, FT_OK, {{1, 0x0100, 0}}},
    {"SetRts", [](FT_HANDLE h) { return FT_SetRts(h); }, FT_OK, {{1, 0x0202, 0}}},
    {"ClrRts", [](FT_HANDLE h) { return FT_ClrRts(h); }, FT_OK, {{1, 0x0200, 0}}},
    // The line value of the defaults (8 data bits, even parity) with the break bit.
    {"SetBreakOn", [](FT_HANDLE h) { return FT_SetBreakOn(h); }, FT_OK, {{4, 0x4208, 0}}},
    {"SetBreakOff", [](FT_HANDLE h) { return FT_SetBreakOff(h); }, FT_OK, {{4, 0x0208, 0}}},
    {"latency 2", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }, FT_OK, {{9, 2, 0}}},
    {"latency 255", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 255); }, FT_OK, {{9, 255, 0}}},
    {"latency 1", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 1); }, FT_INVALID_PARAMETER, {}},
    {"latency 0", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 0); }, FT_INVALID_PARAMETER, {}},
    {"chars", [](FT_HANDLE h) { return FT_SetChars(h, 0x7E, 1, 0x55, 0); }, FT_OK, {{6, 0x017E, 0}, {7, 0x0055, 0}}},
    {"chars enabled as 2", [](FT_HANDLE h) { return FT_SetChars(h, 0, 0, 0x3F, 2); }, FT_OK,
     {{6, 0, 0}, {7, 0x013F, 0}}},
    {"divisor", [](FT_HANDLE h) { return FT_SetDivisor(h, 0x4138); }, FT_OK, {{3, 0x4138, 0}}},
    {"purge rx", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX); }, FT_OK, {{0, 1, 0}}},
    {"purge tx", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_TX); }, FT_OK, {{0, 2, 0}}},
    {"purge both", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }, FT_OK, {{0, 1, 0}, {0, 2, 0}}},
    {"purge 4", [](FT_HANDLE h) { return FT_Purge(h, 4); }, FT_INVALID_PARAMETER, {}},
    {"deadman", [](FT_HANDLE h) { return FT_SetDeadmanTimeout(h, 5000); }, FT_OK, {}},
    {"retry count", [](FT_HANDLE h) { return FT_SetResetPipeRetryCount(h, 50); }, FT_OK, {}},
    {"usb parameters 64", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 64, 0); }, FT_OK, {}},
    {"usb parameters 65536", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 65536, 4096); }, FT_OK, {}},
    {"usb parameters 63", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 63, 0); }, FT_INVALID_PARAMETER, {}},
    {"usb parameters 65537", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 65537, 0); }, FT_INVALID_PARAMETER, {}},
    {"events, no handle", [](FT_HANDLE h) { return FT_SetEventNotification(h, FT_EVENT_RXCHAR, nullptr); },
     FT_INVALID_PARAMETER, {}},
    {"events 8", [](FT_HANDLE h) { return FT_SetEventNotification(h, 8, h); }, FT_INVALID_PARAMETER, {}},
    {"events off", [](FT_HANDLE h) { return FT_SetEventNotification(h, 0, nullptr); }, FT_OK, {}},
    {"bit mode reset", [](FT_HANDLE h) { return FT_SetBitMode(h, 0, FT_BITMODE_RESET); }, FT_OK, {{11, 0x0000, 0}}},
    {"bit mode async", [](FT_HANDLE h) { return FT_SetBitMode(h, 0xF0, FT_BITMODE_ASYNC_BITBANG); }, FT_OK,
     {{11, 0x01F0, 0}}},
    {"bit mode CBUS", [](FT_HANDLE h) { return FT_SetBitMode(h, 0x81, FT_BITMODE_CBUS_BITBANG); }, FT_OK,
     {{11, 0x2081, 0}}},
    // A mode the device does not have: it refuses the request.
    {"bit mode MPSSE", [](FT_HANDLE h) { return FT_SetBitMode(h, 0xFF, FT_BITMODE_MPSSE); }, FT_IO_ERROR, {}},
    {"get bit mode", [](FT_HANDLE h) {
       UCHAR pins = 0;
       return FT_GetBitMode(h, &pins);
     }, FT_OK, {{12, 0, 0}}},
    {"write EE 127", [](FT_HANDLE h) { return FT_WriteEE(h, 127, 0xBEEF); }, FT_OK, {{0x91, 0xBEEF, 127}}},
    {"write EE 128", [](FT_HANDLE h) { return FT_WriteEE(h, 128, 0xBEEF); }, FT_INVALID_PARAMETER, {}},
    {"read EE 5", [](FT_HANDLE h) {
       WORD word = 0;
       return FT_ReadEE(h, 5, &word);
     }, FT_OK, {{0x90, 0, 5}}},
    {"read EE 128", [](FT_HANDLE h) {
       WORD word = 0;
       return FT_ReadEE(h, 128, &word);
     }, FT_INVALID_PARAMETER, {}},
    {"erase EE", [](FT_HANDLE h) { return FT_EraseEE(h); }, FT_OK, {{0x92, 0, 0}}},
    {"stop in task", [](FT_HANDLE h) { return FT_StopInTask(h); }, FT_OK, {}},
    {"restart in task", [](FT_HANDLE h) { return FT_RestartInTask(h); }, FT_OK, {}},
};

// The calls that write through a pointer, with a null one.
const CallCase kNullPointers[] = {
    {"GetQueueStatus", [](FT_HANDLE h) { return FT_GetQueueStatus(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetQueueStatusEx", [](FT_HANDLE h) { return FT_GetQueueStatusEx(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetStatus", [](FT_HANDLE h) {
       DWORD a = 0, b = 0;
       return FT_GetStatus(h, &a, &b, nullptr);
     }, FT_INVALID_PARAMETER, {}},
    {"GetModemStatus", [](FT_HANDLE h) { return FT_GetModemStatus(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetEventStatus", [](FT_HANDLE h) { return FT_GetEventStatus(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetLatencyTimer", [](FT_HANDLE h) { return FT_GetLatencyTimer(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetDriverVersion", [](FT_HANDLE h) { return FT_GetDriverVersion(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetComPortNumber", [](FT_HANDLE h) { return FT_GetComPortNumber(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"GetBitMode", [](FT_HANDLE h) { return FT_GetBitMode(h, nullptr); }, FT_INVALID_PARAMETER, {}},
    {"ReadEE", [](FT_HANDLE h) { return FT_ReadEE(h, 0, nullptr); }, FT_INVALID_PARAMETER, {}},
    // Null pointers keep the statuses of the classic set.
    {"Read", [](FT_HANDLE h) {
       DWORD got = 0;
       return FT_Read(h, nullptr, 1, &got);
     }, FT_INVALID_HANDLE, {}},
    {"Write", [](FT_HANDLE h) { return FT_Write(h, nullptr, 1, nullptr); }, FT_INVALID_ARGS, {}},
};

// Every device call, for a handle that names no open device.
const CallCase kDeviceCalls[] = {
    {"Close", [](FT_HANDLE h) { return FT_Close(h); }, FT_INVALID_HANDLE, {}},
    {"Read", [](FT_HANDLE h) {
       uint8_t byte = 0;
       DWORD got = 0;
       return FT_Read(h, &byte, 1, &got);
     }, FT_INVALID_HANDLE, {}},
    {"Write", [](FT_HANDLE h) {
       uint8_t byte = 0;
       DWORD sent = 0;
       return FT_Write(h, &byte, 1, &sent);
     }, FT_INVALID_HANDLE, {}},
    {"SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 9600); }, FT_INVALID_HANDLE, {}},
    {"SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 1, 1); }, FT_INVALID_HANDLE, {}},
    {"ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }, FT_INVALID_HANDLE, {}},
    {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }, FT_INVALID_HANDLE, {}},
    {"SetBreakOn", [](FT_HANDLE h) { return FT_SetBreakOn(h); }, FT_INVALID_HANDLE, {}},
    {"Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX); }, FT_INVALID_HANDLE, {}},
    {"GetQueueStatus", [](FT_HANDLE h) {
       DWORD queued = 0;
       return FT_GetQueueStatus(h, &queued);
     }, FT_INVALID_HANDLE, {}},
    {"GetModemStatus", [](FT_HANDLE h) {
       ULONG status = 0;
       return FT_GetModemStatus(h, &status);
     }, FT_INVALID_HANDLE, {}},
    {"SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 16); }, FT_INVALID_HANDLE, {}},
    {"SetUSBParameters", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 4096, 4096); }, FT_INVALID_HANDLE, {}},
    {"GetDeviceInfo", [](FT_HANDLE h) { return FT_GetDeviceInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr); },
     FT_INVALID_HANDLE, {}},
    {"GetDriverVersion", [](FT_HANDLE h) {
       DWORD version = 0;
       return FT_GetDriverVersion(h, &version);
     }, FT_INVALID_HANDLE, {}},
    {"SetBitMode", [](FT_HANDLE h) { return FT_SetBitMode(h, 0, FT_BITMODE_RESET); }, FT_INVALID_HANDLE, {}},
    {"GetBitMode", [](FT_HANDLE h) {
       UCHAR pins = 0;
       return FT_GetBitMode(h, &pins);
     }, FT_INVALID_HANDLE, {}},
    {"ReadEE", [](FT_HANDLE h) {
       WORD word = 0;
       return FT_ReadEE(h, 0, &word);
     }, FT_INVALID_HANDLE, {}},
    {"WriteEE", [](FT_HANDLE h) { return FT_WriteEE(h, 0, 0); }, FT_INVALID_HANDLE, {}},
    {"EraseEE", [](FT_HANDLE h) { return FT_EraseEE(h); }, FT_INVALID_HANDLE, {}},
    {"CyclePort", [](FT_HANDLE h) { return FT_CyclePort(h); }, FT_INVALID_HANDLE, {}},
};

}  // namespace

class DeviceCalls : public FullProfileTest {
 protected:
  void SetUp() override { handle_ = OpenNewDevice("CALLS", &id_); }

  // The vendor requests that call made the device receive, and its status.
  Requests RequestsOf(FT_STATUS (*call)(FT_HANDLE), FT_STATUS* status) {
    const size_t before = VendorRequests(id_).size();
    *status = call(handle_);
    const Requests all = VendorRequests(id_);
    return Requests(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  void ExpectEach(const CallCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(cases[i].name);
      FT_STATUS status = 0xFF;
      EXPECT_EQ(RequestsOf(cases[i].call, &status), cases[i].requests);
      EXPECT_EQ(status, cases[i].status);
    }
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

TEST_F(DeviceCalls, EachSendsItsRequests) { ExpectEach(kCalls, std::size(kCalls)); }

TEST_F(DeviceCalls, NullPointersAreRefused) { ExpectEach(kNullPointers, std::size(kNullPointers)); }

TEST_F(DeviceCalls, ARefusedRequestIsAnIoError) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::VendorRequest, -1), 0);
  for (const CallCase& c : kCalls) {
    if (c.requests.empty()) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(handle_), FT_IO_ERROR);
  }
}

TEST_F(DeviceCalls, AClosedHandleIsInvalidForEveryCall) {
  ASSERT_EQ(FT_Close(handle_), FT_OK);
  ExpectEach(kDeviceCalls, std::size(kDeviceCalls));
  // Opening again gives the same handle, which works again.
  EXPECT_EQ(Open("CALLS"), handle_);
  EXPECT_EQ(FT_SetDtr(handle_), FT_OK);
}

// Every device call on a handle whose device another thread closes and opens again, over and
// over, finds the device open (FT_OK) or not (FT_INVALID_HANDLE), never anything else.
TEST_F(DeviceCalls, CallsRacingACloseAndAReopenFindTheDeviceOpenOrNot) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  ASSERT_EQ(FT_SetTimeouts(handle_, 1, 1), FT_OK);
  std::atomic<bool> over{false};
  std::mutex mutex;
  std::map<std::string, int> unexpected;  // "Write 18": how often
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 2; ++caller) {
    callers.emplace_back([&] {
      while (!over.load()) {
        for (const CallCase& c : kDeviceCalls) {
          const std::string name = c.name;
          if (name == "Close" || name == "CyclePort") continue;  // not the device's state: the cycler's, a fixed result
          const FT_STATUS status = c.call(handle_);
          if (status == FT_OK || status == FT_INVALID_HANDLE) continue;
          std::lock_guard<std::mutex> lock(mutex);
          ++unexpected[name + " " + std::to_string(status)];
        }
      }
    });
  }
  constexpr int kCycles = 1000;
  int reopened = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(FT_Close(handle_), FT_OK);
    if (Open("CALLS") == handle_) ++reopened;
  }
  over = true;
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(reopened, kCycles);
  std::string seen;
  for (const auto& [what, times] : unexpected) seen += what + ": " + std::to_string(times) + " times; ";
  EXPECT_TRUE(unexpected.empty()) << "over " << kCycles << " close and reopen cycles: " << seen;
}

TEST_F(DeviceCalls, InformationOfTheOpenDevice) {
  DWORD version = 0;
  EXPECT_EQ(FT_GetDriverVersion(handle_, &version), FT_OK);
  DWORD library = 0;
  ASSERT_EQ(FT_GetLibraryVersion(&library), FT_OK);
  EXPECT_EQ(version, library);
  LONG port = 0;
  EXPECT_EQ(FT_GetComPortNumber(handle_, &port), FT_OK);
  EXPECT_EQ(port, -1);
}

// The latency timer reads back what the device took, 16 until then; FT_SetTimeouts then sends
// the host's value instead of 16.
TEST_F(DeviceCalls, LatencyTimerIsKeptAndSentWithTheTimeouts) {
  UCHAR latency = 0;
  ASSERT_EQ(FT_GetLatencyTimer(handle_, &latency), FT_OK);
  EXPECT_EQ(latency, 16);
  ASSERT_EQ(FT_SetLatencyTimer(handle_, 4), FT_OK);
  ASSERT_EQ(FT_GetLatencyTimer(handle_, &latency), FT_OK);
  EXPECT_EQ(latency, 4);
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::VendorRequest, 1), 0);
  EXPECT_EQ(FT_SetLatencyTimer(handle_, 200), FT_IO_ERROR);
  ASSERT_EQ(FT_GetLatencyTimer(handle_, &latency), FT_OK);
  EXPECT_EQ(latency, 4) << "a value the device refused is not kept";
  FT_STATUS status = 0xFF;
  EXPECT_EQ(RequestsOf([](FT_HANDLE h) { return FT_SetTimeouts(h, 100, 100); }, &status),
            (Requests{{9, 4, 0}}));
  EXPECT_EQ(status, FT_OK);
}

// In loopback the device reports the lines the host drives: DTR as DSR, RTS as CTS, a break as
// the line's break bit. Outside loopback it reports the bits the test gives it.
TEST_F(DeviceCalls, ModemStatusFollowsTheLinesInLoopback) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  constexpr ULONG kCts = 0x10, kDsr = 0x20, kBreak = 0x10 << 8;
  struct Step {
    const char* name;
    FT_STATUS (*call)(FT_HANDLE);
    ULONG mask;
    ULONG expected;
  };
  const Step steps[] = {
      {"ClrDtr", [](FT_HANDLE h) { return FT_ClrDtr(h); }, kDsr, 0},        {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }, kDsr, kDsr},
      {"ClrRts", [](FT_HANDLE h) { return FT_ClrRts(h); }, kCts, 0},        {"SetRts", [](FT_HANDLE h) { return FT_SetRts(h); }, kCts, kCts},
      {"SetBreakOn", [](FT_HANDLE h) { return FT_SetBreakOn(h); }, kBreak, kBreak}, {"SetBreakOff", [](FT_HANDLE h) { return FT_SetBreakOff(h); }, kBreak, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(step.call(handle_), FT_OK);
    EXPECT_TRUE(WaitUntil([&] { return (ModemStatus(handle_) & step.mask) == step.expected; }))
        << std::hex << ModemStatus(handle_);
  }
  EXPECT_EQ(MirelSim_ModemControl(id_), 3) << "DTR and RTS raised, no break";

  ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0xC0, 0x0E), 0);
  EXPECT_TRUE(WaitUntil([&] { return ModemStatus(handle_) == 0x6EC1; })) << std::hex << ModemStatus(handle_);
}

// The pins that FT_GetBitMode reads follow the mode: the UART's lines in the reset mode, the byte
// written on the outputs of a bit-bang mode, and on the inputs the far end's modem lines (active
// low) or the pull-ups.
TEST_F(DeviceCalls, BitModePinsFollowTheModeTheMaskAndTheBytesWritten) {
  const auto pins = [&] {
    UCHAR value = 0xEE;
    EXPECT_EQ(FT_GetBitMode(handle_, &value), FT_OK);
    return int{value};
  };
  EXPECT_EQ(pins(), 0xC3) << "TXD, RXD high; RTS#, DTR# low (raised); CTS#, DSR# low (the far end's); DCD#, RI# high";
  ASSERT_EQ(FT_ClrDtr(handle_), FT_OK);
  EXPECT_EQ(pins(), 0xD3);
  ASSERT_EQ(FT_SetBitMode(handle_, 0x0F, FT_BITMODE_ASYNC_BITBANG), FT_OK);
  uint8_t byte = 0x05;
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle_, &byte, 1, &sent), FT_OK);
  EXPECT_EQ(pins(), 0xD5) << "the low nibble as written; DTR# pulled up, DSR# low, DCD# and RI# high";
  ASSERT_EQ(MirelSim_SetModemStatus(id_, 0x00, 0x00), 0);
  EXPECT_EQ(pins(), 0xF5) << "DSR# follows the far end";
  ASSERT_EQ(FT_SetBitMode(handle_, 0x00, FT_BITMODE_RESET), FT_OK);
  EXPECT_EQ(pins(), 0xFB) << "the UART's again: TXD high, RTS# low, DTR# high (dropped)";
}

TEST_F(DeviceCalls, SynchronousBitBangSendsThePinsBackForEachByte) {
  ASSERT_EQ(FT_SetBitMode(handle_, 0xFF, FT_BITMODE_SYNC_BITBANG), FT_OK);
  uint8_t bytes[] = {0x11, 0x22, 0x33};
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle_, bytes, sizeof bytes, &sent), FT_OK);
  ASSERT_TRUE(WaitUntil([&] { return Queued(handle_) >= sizeof bytes; }));
  EXPECT_EQ(ReadBytes(handle_, sizeof bytes), (std::vector<uint8_t>{0x00, 0x11, 0x22})) << "each read before its byte";
}

// After FT_CyclePort the handle answers as after an unplug (FT_Close, which the host owes the
// open that the cycle ended, gives FT_OK once); the device comes back as a new arrival (its bit
// mode reset), keeps its EEPROM, and opens again with the same handle.
TEST_F(DeviceCalls, APortCycleEndsTheOpenAndTheDeviceOpensAgainOnceBack) {
  ASSERT_EQ(FT_WriteEE(handle_, 5, 0x1234), FT_OK);
  ASSERT_EQ(FT_SetBitMode(handle_, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
  ASSERT_EQ(FT_CyclePort(handle_), FT_OK);
  uint8_t byte = 0;
  DWORD sent = 0;
  EXPECT_EQ(FT_Write(handle_, &byte, 1, &sent), FT_INVALID_HANDLE);
  EXPECT_EQ(FT_CyclePort(handle_), FT_INVALID_HANDLE);
  EXPECT_EQ(FT_Close(handle_), FT_OK);
  EXPECT_EQ(FT_Close(handle_), FT_INVALID_HANDLE);
  FT_HANDLE again = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return FT_OpenEx(const_cast<char*>("CALLS"), FT_OPEN_BY_SERIAL_NUMBER, &again) == FT_OK; }));
  EXPECT_EQ(again, handle_);
  UCHAR pins = 0;
  ASSERT_EQ(FT_GetBitMode(handle_, &pins), FT_OK);
  EXPECT_EQ(pins, 0xC3) << "the UART's pins: the bit mode ended with the cycle";
  WORD word = 0;
  ASSERT_EQ(FT_ReadEE(handle_, 5, &word), FT_OK);
  EXPECT_EQ(word, 0x1234);
  ASSERT_EQ(FT_EraseEE(handle_), FT_OK);
  ASSERT_EQ(FT_ReadEE(handle_, 5, &word), FT_OK);
  EXPECT_EQ(word, 0xFFFF);
}

class DeviceCallsSimulatedBusOnly : public DeviceCalls {
 protected:
  size_t PortCycles() const {
    const std::vector<uint32_t> codes = ControlLog(id_);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), DriverCode::CyclePort));
  }
};

// A port cycle that the driver refuses leaves the device open as it was; the device's return from
// one it takes brings no second cycle.
TEST_F(DeviceCallsSimulatedBusOnly, ARefusedPortCycleChangesNothingAndATakenOneIsNotRepeated) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::CyclePort, 1), 0);
  EXPECT_EQ(FT_CyclePort(handle_), FT_IO_ERROR);
  EXPECT_EQ(FT_SetDtr(handle_), FT_OK) << "still open";
  const size_t before = PortCycles();
  ASSERT_EQ(FT_CyclePort(handle_), FT_OK);
  FT_HANDLE again = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return FT_OpenEx(const_cast<char*>("CALLS"), FT_OPEN_BY_SERIAL_NUMBER, &again) == FT_OK; }));
  Settle();
  EXPECT_EQ(PortCycles(), before + 1);
}
