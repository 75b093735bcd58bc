// SPDX-License-Identifier: MIT
// The Win32-style calls' own rules: the Windows meanings of the timeouts, the line state of a
// DCB against what the device runs, and the error codes of the D2XX statuses.
#include <gtest/gtest.h>

#include <cstring>

#include "api/w32_comm_state.h"
#include "api/w32_errors.h"
#include "api/w32_timeouts.h"

namespace {

constexpr uint32_t kNone = kNoTimeLimit;

// ---- Timeouts --------------------------------------------------------------------------------

struct ReadTimeoutCase {
  const char* name;
  FTTIMEOUTS timeouts;  // interval, read multiplier, read constant, write multiplier, constant
  uint32_t count;
  ReadDeadline deadline;
};

const ReadTimeoutCase kReadTimeouts[] = {
    {"all 0: no limit at all", {0, 0, 0, 0, 0}, 100, {kNone, kNone, false, false, false}},
    {"interval MAXDWORD, totals 0: at once", {MAXDWORD, 0, 0, 0, 0}, 100, {kNone, kNone, true, false, false}},
    {"interval and multiplier MAXDWORD: the first byte ends it", {MAXDWORD, MAXDWORD, 250, 0, 0}, 100,
     {250, kNone, false, true, false}},
    {"the same without a constant waits for the count", {MAXDWORD, MAXDWORD, 0, 0, 0}, 100,
     {kNone, kNone, false, false, false}},
    {"multiplier x count + constant", {0, 10, 50, 0, 0}, 100, {1050, kNone, false, false, false}},
    {"the constant alone", {0, 0, 50, 0, 0}, 100, {50, kNone, false, false, false}},
    {"the interval alone", {20, 0, 0, 0, 0}, 100, {kNone, 20, false, false, false}},
    {"interval and totals", {20, 2, 5, 0, 0}, 10, {25, 20, false, false, false}},
    {"interval MAXDWORD with a constant: the constant only", {MAXDWORD, 0, 70, 0, 0}, 10,
     {70, kNone, false, false, false}},
    {"a total beyond a DWORD of ms is none", {0, MAXDWORD, 10, 0, 0}, 2, {kNone, kNone, false, false, false}},
    {"write timeouts do not touch the read", {0, 0, 0, 9, 9}, 10, {kNone, kNone, false, false, false}},
};

}  // namespace

TEST(W32Timeouts, ReadsGetTheWindowsMeanings) {
  for (const ReadTimeoutCase& c : kReadTimeouts) {
    SCOPED_TRACE(c.name);
    const ReadDeadline d = W32Timeouts_Read(c.timeouts, c.count);
    EXPECT_EQ(d.totalMs, c.deadline.totalMs);
    EXPECT_EQ(d.intervalMs, c.deadline.intervalMs);
    EXPECT_EQ(d.atOnce, c.deadline.atOnce);
    EXPECT_EQ(d.firstBytesEnd, c.deadline.firstBytesEnd);
    EXPECT_FALSE(d.intervalFromStart);
  }
}

TEST(W32Timeouts, AWriteHasMultiplierTimesCountPlusConstant) {
  struct Case {
    FTTIMEOUTS timeouts;
    uint32_t count;
    uint32_t limitMs;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 4096, kNone},
      {{0, 0, 0, 2, 100}, 4096, 8292},
      {{0, 0, 0, 0, 100}, 1, 100},
      {{0, 0, 0, 3, 0}, 7, 21},
      {{MAXDWORD, 0, 0, 0, 0}, 7, kNone},
      {{0, 0, 0, MAXDWORD, 1}, 2, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(W32Timeouts_WriteLimitMs(c.timeouts, c.count), c.limitMs);
  }
}

// ---- Line state ------------------------------------------------------------------------------

namespace {

// A DCB as a host builds one: 9600 8N1, no flow control, DTR and RTS on.
FTDCB HostDcb() {
  FTDCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

struct DcbCase {
  const char* name;
  void (*change)(FTDCB*);
  bool taken;
  uint16_t flow;  // when taken
  bool dtr;
  bool rts;
};

const DcbCase kDcbs[] = {
    {"plain", [](FTDCB*) {}, true, FT_FLOW_NONE, true, true},
    {"lines low", [](FTDCB* d) { d->fDtrControl = DTR_CONTROL_DISABLE; d->fRtsControl = RTS_CONTROL_DISABLE; },
     true, FT_FLOW_NONE, false, false},
    {"RTS/CTS by both flags", [](FTDCB* d) { d->fOutxCtsFlow = 1; d->fRtsControl = RTS_CONTROL_HANDSHAKE; },
     true, FT_FLOW_RTS_CTS, true, false},
    {"RTS/CTS by CTS output flow", [](FTDCB* d) { d->fOutxCtsFlow = 1; }, true, FT_FLOW_RTS_CTS, true, true},
    {"RTS/CTS by the RTS handshake", [](FTDCB* d) { d->fRtsControl = RTS_CONTROL_HANDSHAKE; }, true,
     FT_FLOW_RTS_CTS, true, false},
    {"DTR/DSR", [](FTDCB* d) { d->fOutxDsrFlow = 1; d->fDtrControl = DTR_CONTROL_HANDSHAKE; }, true,
     FT_FLOW_DTR_DSR, false, true},
    {"XON/XOFF out", [](FTDCB* d) { d->fOutX = 1; }, true, FT_FLOW_XON_XOFF, true, true},
    {"XON/XOFF in", [](FTDCB* d) { d->fInX = 1; }, true, FT_FLOW_XON_XOFF, true, true},
    {"two stop bits (the D2XX call checks them)", [](FTDCB* d) { d->StopBits = TWOSTOPBITS; }, true,
     FT_FLOW_NONE, true, true},
    {"space parity", [](FTDCB* d) { d->Parity = SPACEPARITY; }, true, FT_FLOW_NONE, true, true},
    // What the device cannot run.
    {"rate 0", [](FTDCB* d) { d->BaudRate = 0; }, false, 0, false, false},
    {"parity 5", [](FTDCB* d) { d->Parity = 5; }, false, 0, false, false},
    {"one and a half stop bits", [](FTDCB* d) { d->StopBits = ONE5STOPBITS; }, false, 0, false, false},
    {"RTS toggle", [](FTDCB* d) { d->fRtsControl = RTS_CONTROL_TOGGLE; }, false, 0, false, false},
    {"RTS/CTS and XON/XOFF", [](FTDCB* d) { d->fOutxCtsFlow = 1; d->fOutX = 1; }, false, 0, false, false},
    {"RTS/CTS and DTR/DSR", [](FTDCB* d) { d->fOutxCtsFlow = 1; d->fOutxDsrFlow = 1; }, false, 0, false, false},
    {"XON/XOFF with Xon as Xoff", [](FTDCB* d) { d->fInX = 1; d->XoffChar = 0x11; }, false, 0, false, false},
    {"DSR sensitivity", [](FTDCB* d) { d->fDsrSensitivity = 1; }, false, 0, false, false},
    {"NUL bytes dropped", [](FTDCB* d) { d->fNull = 1; }, false, 0, false, false},
};

}  // namespace

TEST(W32CommState, ADcbGivesTheLineOrIsRefusedWithTheLineUntouched) {
  for (const DcbCase& c : kDcbs) {
    SCOPED_TRACE(c.name);
    FTDCB dcb = HostDcb();
    c.change(&dcb);
    W32Line line{};
    line.baudRate = 1234;
    EXPECT_EQ(W32CommState_ToLine(dcb, &line), c.taken);
    if (!c.taken) {
      EXPECT_EQ(line.baudRate, 1234u) << "a refused DCB leaves the line as it was";
      continue;
    }
    EXPECT_EQ(line.flowControl, c.flow);
    if (c.flow != FT_FLOW_DTR_DSR) {
      EXPECT_EQ(line.dtr, c.dtr);
    }
    if (c.flow != FT_FLOW_RTS_CTS) {
      EXPECT_EQ(line.rts, c.rts);
    }
    EXPECT_EQ(line.baudRate, dcb.BaudRate);
    EXPECT_EQ(line.stopBits, dcb.StopBits);
    EXPECT_EQ(line.parity, dcb.Parity);
  }
}

// What a host sets comes back from the line: its values, its kept fields, and a flow control
// in both directions with its handshake line.
TEST(W32CommState, TheLineGivesBackTheDcbItCameFrom) {
  FTDCB dcb = HostDcb();
  dcb.BaudRate = 115200;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutX = 1;
  dcb.fInX = 1;
  dcb.fErrorChar = 1;
  dcb.ErrorChar = '?';
  dcb.EvtChar = '\n';
  dcb.EofChar = 0x1A;
  dcb.fAbortOnError = 1;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.fParity = 1;
  W32Line line{};
  ASSERT_TRUE(W32CommState_ToLine(dcb, &line));
  const FTDCB back = W32CommState_FromLine(line);
  EXPECT_EQ(std::memcmp(&back, &dcb, sizeof dcb), 0);

  FTDCB cts = HostDcb();
  cts.fOutxCtsFlow = 1;
  ASSERT_TRUE(W32CommState_ToLine(cts, &line));
  const FTDCB handshake = W32CommState_FromLine(line);
  EXPECT_EQ(handshake.fOutxCtsFlow, 1u);
  EXPECT_EQ(handshake.fRtsControl, unsigned{RTS_CONTROL_HANDSHAKE});
  EXPECT_EQ(handshake.fDtrControl, unsigned{DTR_CONTROL_ENABLE});
  EXPECT_EQ(handshake.fParity, 0u);
  EXPECT_EQ(handshake.fBinary, 1u);
}

// ---- Error codes -----------------------------------------------------------------------------

TEST(W32Errors, EachStatusGivesItsErrorCode) {
  struct Case {
    FT_STATUS status;
    DWORD error;
  };
  const Case cases[] = {
      {FT_OK, 0},
      {FT_INVALID_HANDLE, 6},
      {FT_DEVICE_NOT_FOUND, 2},
      {FT_DEVICE_NOT_OPENED, 5},
      {FT_IO_ERROR, 31},
      {FT_INSUFFICIENT_RESOURCES, 8},
      {FT_INVALID_PARAMETER, 87},
      {FT_INVALID_BAUD_RATE, 87},
      {FT_FAILED_TO_WRITE_DEVICE, 31},
      {FT_INVALID_ARGS, 1167},
      {FT_NOT_SUPPORTED, 50},
      {FT_OTHER_ERROR, 31},
      {0xFFFF, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(W32Errors_FromStatus(c.status), c.error) << "status " << c.status;
}
