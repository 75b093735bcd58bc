// SPDX-License-Identifier: MIT
// The line the Win32 way: the vendor requests that a line state (FTDCB) makes the device
// receive, the states it refuses whole, what FT_W32_GetCommState reads back, the rate it sets
// on the paced line, and the modem lines, break and modem status.
#include <chrono>
#include <cstring>
#include <string>

#include "support/w32_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Requests = std::vector<MirelSimVendorRequest>;

// A DCB as a ported host fills one: 9600 baud 8N1, no flow control, DTR and RTS on, no
// characters.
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

struct StateCase {
  const char* name;
  void (*change)(FTDCB*);
  Requests requests;  // empty: refused
};

// The requests of a state: rate, line, flow control, DTR and RTS where they are plain lines, the
// event and error characters.
const StateCase kStates[] = {
    {"9600 8N1", [](FTDCB*) {},
     {{3, 0x4138, 0}, {4, 0x0008, 0}, {2, 0, 0}, {1, 0x0101, 0}, {1, 0x0202, 0}, {6, 0, 0}, {7, 0, 0}}},
    {"115200 7E1, lines low", [](FTDCB* d) {
       d->BaudRate = 115200;
       d->ByteSize = 7;
       d->Parity = EVENPARITY;
       d->fDtrControl = DTR_CONTROL_DISABLE;
       d->fRtsControl = RTS_CONTROL_DISABLE;
     },
     {{3, 0x001A, 0}, {4, 0x0207, 0}, {2, 0, 0}, {1, 0x0100, 0}, {1, 0x0200, 0}, {6, 0, 0}, {7, 0, 0}}},
    {"RTS/CTS: RTS is the handshake's", [](FTDCB* d) {
       d->fOutxCtsFlow = 1;
       d->fRtsControl = RTS_CONTROL_HANDSHAKE;
     },
     {{3, 0x4138, 0}, {4, 0x0008, 0}, {2, 0, 0x0100}, {1, 0x0101, 0}, {6, 0, 0}, {7, 0, 0}}},
    {"DTR/DSR: DTR is the handshake's", [](FTDCB* d) {
       d->fOutxDsrFlow = 1;
       d->fDtrControl = DTR_CONTROL_HANDSHAKE;
     },
     {{3, 0x4138, 0}, {4, 0x0008, 0}, {2, 0, 0x0200}, {1, 0x0202, 0}, {6, 0, 0}, {7, 0, 0}}},
    {"XON/XOFF with its characters", [](FTDCB* d) {
       d->fOutX = 1;
       d->fInX = 1;
     },
     {{3, 0x4138, 0}, {4, 0x0008, 0}, {2, 0x1311, 0x0400}, {1, 0x0101, 0}, {1, 0x0202, 0}, {6, 0, 0}, {7, 0, 0}}},
    {"event and error characters", [](FTDCB* d) {
       d->EvtChar = '\n';
       d->fErrorChar = 1;
       d->ErrorChar = '?';
     },
     {{3, 0x4138, 0}, {4, 0x0008, 0}, {2, 0, 0}, {1, 0x0101, 0}, {1, 0x0202, 0}, {6, 0x010A, 0}, {7, 0x013F, 0}}},
    {"250000 baud, 8N2", [](FTDCB* d) {
       d->BaudRate = 250000;
       d->StopBits = TWOSTOPBITS;
     },
     {{3, 0x000C, 0}, {4, 0x1008, 0}, {2, 0, 0}, {1, 0x0101, 0}, {1, 0x0202, 0}, {6, 0, 0}, {7, 0, 0}}},
    // Refused whole: nothing is sent.
    {"a rate below the device's", [](FTDCB* d) { d->BaudRate = 100; }, {}},
    {"six data bits", [](FTDCB* d) { d->ByteSize = 6; }, {}},
    {"parity 5", [](FTDCB* d) { d->Parity = 5; }, {}},
    {"one and a half stop bits", [](FTDCB* d) { d->StopBits = ONE5STOPBITS; }, {}},
    {"RTS toggled while sending", [](FTDCB* d) { d->fRtsControl = RTS_CONTROL_TOGGLE; }, {}},
    {"two flow controls", [](FTDCB* d) {
       d->fOutxCtsFlow = 1;
       d->fOutX = 1;
     },
     {}},
    {"XON/XOFF with Xon as Xoff", [](FTDCB* d) {
       d->fInX = 1;
       d->XoffChar = 0x11;
     },
     {}},
    {"bytes ignored while DSR is low", [](FTDCB* d) { d->fDsrSensitivity = 1; }, {}},
};

class W32Line : public W32Test {
 protected:
  void SetUp() override { handle_ = CreateNewDevice("W32LINE", false, &id_); }

  // What the call made the device receive.
  template <class Call>
  Requests RequestsOf(Call call) {
    const size_t before = VendorRequests(id_).size();
    call();
    const Requests all = VendorRequests(id_);
    return Requests(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  FTDCB State() {
    FTDCB dcb;
    std::memset(&dcb, 0xA5, sizeof dcb);
    EXPECT_TRUE(FT_W32_GetCommState(handle_, &dcb)) << FT_W32_GetLastError(handle_);
    return dcb;
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

}  // namespace

TEST_F(W32Line, AStateSendsItsRequestsOrIsRefusedWhole) {
  for (const StateCase& c : kStates) {
    SCOPED_TRACE(c.name);
    const FTDCB before = State();
    FTDCB dcb = HostDcb();
    c.change(&dcb);
    BOOL taken = FALSE;
    EXPECT_EQ(RequestsOf([&] { taken = FT_W32_SetCommState(handle_, &dcb); }), c.requests);
    EXPECT_EQ(taken, c.requests.empty() ? FALSE : TRUE);
    if (c.requests.empty()) {
      EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_PARAMETER});
      const FTDCB after = State();
      EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "a refused state changes nothing";
    }
  }
  EXPECT_FALSE(FT_W32_SetCommState(handle_, nullptr));
  EXPECT_FALSE(FT_W32_GetCommState(handle_, nullptr));
}

// What a host set reads back, with what the D2XX calls set in between.
TEST_F(W32Line, TheStateReadsBackAsSetAndFollowsTheD2xxCalls) {
  FTDCB dcb = HostDcb();
  dcb.BaudRate = 57600;
  dcb.Parity = ODDPARITY;
  dcb.fOutxCtsFlow = 1;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.EvtChar = 0x7E;
  dcb.XonLim = 100;
  dcb.XoffLim = 200;
  dcb.EofChar = 0x1A;
  dcb.fAbortOnError = 1;
  ASSERT_TRUE(FT_W32_SetCommState(handle_, &dcb));
  dcb.fParity = 1;  // read back for any parity
  FTDCB back = State();
  EXPECT_EQ(std::memcmp(&back, &dcb, sizeof dcb), 0);

  ASSERT_EQ(FT_SetBaudRate(handle_, 1200), FT_OK);
  ASSERT_EQ(FT_SetFlowControl(handle_, FT_FLOW_NONE, 0, 0), FT_OK);
  back = State();
  EXPECT_EQ(back.BaudRate, 1200u);
  EXPECT_EQ(back.fOutxCtsFlow, 0u);
  EXPECT_EQ(back.fRtsControl, unsigned{RTS_CONTROL_DISABLE}) << "RTS was the handshake's, not raised";
}

// The default state: the device's defaults at its first listing (19200 8E1) and both lines up, as
// FT_W32_CreateFile raised them.
TEST_F(W32Line, ANewHandleHasTheDefaultsWithDtrAndRtsRaised) {
  const FTDCB dcb = State();
  EXPECT_EQ(dcb.DCBlength, sizeof(FTDCB));
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fDtrControl, unsigned{DTR_CONTROL_ENABLE});
  EXPECT_EQ(dcb.fRtsControl, unsigned{RTS_CONTROL_ENABLE});
  EXPECT_EQ(MirelSim_ModemControl(id_), 3);
}

TEST_F(W32Line, EscapeFunctionsDriveTheLinesAndBreak) {
  struct Case {
    DWORD function;
    Requests requests;
    int lines;  // MirelSim_ModemControl after it: bit 0 DTR, bit 1 RTS, bit 2 break
  };
  // The line value of the defaults (8 data bits, even parity) with the break bit.
  const Case cases[] = {
      {CLRDTR, {{1, 0x0100, 0}}, 2}, {CLRRTS, {{1, 0x0200, 0}}, 0},   {SETDTR, {{1, 0x0101, 0}}, 1},
      {SETRTS, {{1, 0x0202, 0}}, 3}, {SETBREAK, {{4, 0x4208, 0}}, 7}, {CLRBREAK, {{4, 0x0208, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    BOOL done = FALSE;
    EXPECT_EQ(RequestsOf([&] { done = FT_W32_EscapeCommFunction(handle_, c.function); }), c.requests);
    EXPECT_TRUE(done);
    EXPECT_EQ(MirelSim_ModemControl(id_), c.lines);
  }
  EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(FT_W32_SetCommBreak(handle_)); }), (Requests{{4, 0x4208, 0}}));
  EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(FT_W32_ClearCommBreak(handle_)); }), (Requests{{4, 0x0208, 0}}));
  EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(FT_W32_EscapeCommFunction(handle_, RESETDEV)); }),
            (Requests{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}));

  ASSERT_TRUE(FT_W32_EscapeCommFunction(handle_, CLRDTR));
  EXPECT_EQ(State().fDtrControl, unsigned{DTR_CONTROL_DISABLE}) << "the state follows the lines";
  for (DWORD function : {DWORD{SETXON}, DWORD{SETXOFF}, DWORD{0}, DWORD{10}}) {
    SCOPED_TRACE(function);
    EXPECT_TRUE(RequestsOf([&] { EXPECT_FALSE(FT_W32_EscapeCommFunction(handle_, function)); }).empty());
    EXPECT_EQ(FT_W32_GetLastError(handle_),
              static_cast<DWORD>(function == SETXON || function == SETXOFF ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER));
  }
}

TEST_F(W32Line, ARefusedRequestFailsTheCall) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::VendorRequest, -1), 0);
  FTDCB dcb = HostDcb();
  EXPECT_FALSE(FT_W32_SetCommState(handle_, &dcb));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_GEN_FAILURE});
  EXPECT_FALSE(FT_W32_EscapeCommFunction(handle_, SETDTR));
  EXPECT_FALSE(FT_W32_SetCommBreak(handle_));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_GEN_FAILURE});
}

// The line state reaches the paced line: a loopback of 60 characters takes as long as their
// bits at the rate and with the stop bits set.
TEST_F(W32Line, TheStatesRateSetsThePacedLine) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  struct Case {
    DWORD rate;
    BYTE stopBits;
    int64_t bitsPerCharacter;  // start, 8 data bits, stop bits
  };
  for (const Case& c : {Case{1200, ONESTOPBIT, 10}, Case{4800, TWOSTOPBITS, 11}}) {
    SCOPED_TRACE(c.rate);
    FTDCB dcb{};
    ASSERT_TRUE(FT_W32_GetCommState(handle_, &dcb));
    dcb.BaudRate = c.rate;
    dcb.Parity = NOPARITY;
    dcb.StopBits = c.stopBits;
    ASSERT_TRUE(FT_W32_SetCommState(handle_, &dcb));
    const std::vector<uint8_t> bytes = Counting(60, 'A');
    const Clock::time_point start = Clock::now();
    DWORD written = 0;
    ASSERT_TRUE(FT_W32_WriteFile(handle_, const_cast<uint8_t*>(bytes.data()), 60, &written, nullptr));
    EXPECT_EQ(written, 60u);
    // Timeouts all 0: the read waits for every byte to come back.
    std::string back(60, '\0');
    DWORD got = 0;
    ASSERT_TRUE(FT_W32_ReadFile(handle_, back.data(), 60, &got, nullptr));
    EXPECT_EQ(back, std::string(bytes.begin(), bytes.end()));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const int64_t lineMs = 60 * c.bitsPerCharacter * 1000 / static_cast<int64_t>(c.rate);
    EXPECT_GE(took, lineMs * 97 / 100);
    EXPECT_LT(took, lineMs + 500);
  }
}

// The modem status bits as the device reports them, each alone.
TEST_F(W32Line, TheModemStatusIsTheDevicesLines) {
  const DWORD bits[] = {MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON, 0, MS_CTS_ON | MS_RLSD_ON};
  for (DWORD expected : bits) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(MirelSim_SetModemStatus(id_, static_cast<uint8_t>(expected), 0x0E), 0);
    EXPECT_TRUE(WaitUntil([&] {
      DWORD status = 0xFFFF;
      return FT_W32_GetCommModemStatus(handle_, &status) && status == expected;
    }));
  }
  EXPECT_FALSE(FT_W32_GetCommModemStatus(handle_, nullptr));
  EXPECT_EQ(FT_W32_GetLastError(handle_), DWORD{ERROR_INVALID_PARAMETER});
}
