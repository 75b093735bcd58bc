// SPDX-License-Identifier: MIT
// The line settings as the device receives them, in each profile: each export's vendor request,
// with its value and index as the simulated device recorded them, and the status of each.
#include <optional>
#include <string>

#include "support/exports_fixture.h"

namespace {

// The arguments are taken as wide as a host may pass them; the declarations narrow them. The
// request goes out only when the call succeeds. The profiles differ in what they take: the full
// profile takes every rate a divisor reaches (line_rate_test.cpp has more) and two stop bits, it
// refuses another stop-bit value, and it answers a value it does not take with
// FT_INVALID_PARAMETER where the classic set answers FT_INVALID_HANDLE.
struct SettingCase {
  const char* name;
  FT_STATUS (*apply)(FT_HANDLE);
  FT_STATUS classic;
  FT_STATUS full;
  std::optional<MirelSimVendorRequest> request;  // sent when the call succeeds
  std::optional<MirelSimVendorRequest> fullRequest = std::nullopt;  // the full profile's, where it differs
};

template <DWORD Rate>
FT_STATUS Baud(FT_HANDLE h) { return FT_SetBaudRate(h, Rate); }
template <DWORD Bits, DWORD Stop, DWORD Parity>
FT_STATUS Data(FT_HANDLE h) { return FT_SetDataCharacteristics(h, UCHAR(Bits), UCHAR(Stop), UCHAR(Parity)); }
template <DWORD Code, DWORD Xon, DWORD Xoff>
FT_STATUS Flow(FT_HANDLE h) { return FT_SetFlowControl(h, USHORT(Code), UCHAR(Xon), UCHAR(Xoff)); }

constexpr FT_STATUS kRefusedClassic = FT_INVALID_HANDLE;
constexpr FT_STATUS kRefusedFull = FT_INVALID_PARAMETER;

const SettingCase kSettings[] = {
    {"19200 baud", Baud<19200>, FT_OK, FT_OK, MirelSimVendorRequest{3, 0x809C, 0}},
    {"9600 baud", Baud<9600>, FT_OK, FT_OK, MirelSimVendorRequest{3, 0x4138, 0}},
    {"115200 baud", Baud<115200>, FT_OK, FT_OK, MirelSimVendorRequest{3, 0x001A, 0}},
    {"14400 baud", Baud<14400>, FT_INVALID_BAUD_RATE, FT_OK, std::nullopt, MirelSimVendorRequest{3, 0x80D0, 0}},
    {"2500000 baud", Baud<2500000>, FT_INVALID_BAUD_RATE, FT_INVALID_BAUD_RATE, std::nullopt},
    {"0 baud", Baud<0>, FT_INVALID_BAUD_RATE, FT_INVALID_BAUD_RATE, std::nullopt},
    {"8 bits, 1 stop bit, none", Data<8, 0, 0>, FT_OK, FT_OK, MirelSimVendorRequest{4, 0x0008, 0}},
    {"8 bits, 2 stop bits, even", Data<8, 2, 2>, FT_OK, FT_OK, MirelSimVendorRequest{4, 0x0208, 0},
     MirelSimVendorRequest{4, 0x1208, 0}},
    {"8 bits, stop bits 1", Data<8, 1, 0>, FT_OK, kRefusedFull, MirelSimVendorRequest{4, 0x0008, 0}},
    {"7 bits, odd", Data<7, 0, 1>, FT_OK, FT_OK, MirelSimVendorRequest{4, 0x0107, 0}},
    {"8 bits, space", Data<8, 0, 4>, FT_OK, FT_OK, MirelSimVendorRequest{4, 0x0408, 0}},
    {"word length 0x108", Data<0x108, 0, 0>, FT_OK, FT_OK, MirelSimVendorRequest{4, 0x0008, 0}},
    {"word length 6", Data<6, 0, 0>, kRefusedClassic, kRefusedFull, std::nullopt},
    {"parity 5", Data<8, 0, 5>, kRefusedClassic, kRefusedFull, std::nullopt},
    {"no flow control", Flow<0x0000, 0x11, 0x13>, FT_OK, FT_OK, MirelSimVendorRequest{2, 0, 0x0000}},
    {"RTS/CTS", Flow<0x0100, 0x11, 0x13>, FT_OK, FT_OK, MirelSimVendorRequest{2, 0, 0x0100}},
    {"DTR/DSR", Flow<0x0200, 0x11, 0x13>, FT_OK, FT_OK, MirelSimVendorRequest{2, 0, 0x0200}},
    {"XON/XOFF", Flow<0x0400, 0x11, 0x13>, FT_OK, FT_OK, MirelSimVendorRequest{2, 0x1311, 0x0400}},
    {"flow 0x10100", Flow<0x10100, 0, 0>, FT_OK, FT_OK, MirelSimVendorRequest{2, 0, 0x0100}},
    {"flow 0x0300", Flow<0x0300, 0x11, 0x13>, kRefusedClassic, kRefusedFull, std::nullopt},
    // The latency timer the host has not set is 16 in both.
    {"timeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 100, 500); }, FT_OK, FT_OK, MirelSimVendorRequest{9, 16, 0}},
};

}  // namespace

class LineSettings : public EachProfileTest {
 protected:
  void SetUp() override { handle_ = OpenNewDevice("LINE", &id_); }

  FT_STATUS StatusOf(const SettingCase& c) const { return Full() ? c.full : c.classic; }
  MirelSimVendorRequest RequestOf(const SettingCase& c) const {
    return Full() && c.fullRequest ? *c.fullRequest : *c.request;
  }

  // The vendor requests that apply() made the device receive.
  std::vector<MirelSimVendorRequest> RequestsOf(FT_STATUS (*apply)(FT_HANDLE), FT_STATUS* status) {
    const size_t before = VendorRequests(id_).size();
    *status = apply(handle_);
    std::vector<MirelSimVendorRequest> all = VendorRequests(id_);
    return std::vector<MirelSimVendorRequest>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

MIREL_IN_EACH_PROFILE(LineSettings);

TEST_P(LineSettings, EachSendsItsRequest) {
  for (const SettingCase& c : kSettings) {
    SCOPED_TRACE(c.name);
    FT_STATUS status = 0xFF;
    const std::vector<MirelSimVendorRequest> sent = RequestsOf(c.apply, &status);
    EXPECT_EQ(status, StatusOf(c));
    if (StatusOf(c) == FT_OK) {
      EXPECT_EQ(sent, std::vector<MirelSimVendorRequest>{RequestOf(c)});
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

class LineSettingsSimulatedBusOnly : public LineSettings {};
MIREL_IN_EACH_PROFILE(LineSettingsSimulatedBusOnly);

// A device that refuses (stalls) vendor requests makes every setting an I/O error.
TEST_P(LineSettings, RefusedRequestsAreIoErrors) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::VendorRequest, -1), 0);
  for (const SettingCase& c : kSettings) {
    if (StatusOf(c) != FT_OK) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.apply(handle_), FT_IO_ERROR);
  }
  EXPECT_EQ(FT_ResetDevice(handle_), FT_IO_ERROR);
}

// The timeouts fail already when the driver refuses its request timeout.
TEST_P(LineSettingsSimulatedBusOnly, RefusedRequestTimeoutIsAnIoError) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::SetDeviceParameters, 1), 0);
  FT_STATUS status = 0xFF;
  EXPECT_TRUE(RequestsOf([](FT_HANDLE h) { return FT_SetTimeouts(h, 100, 500); }, &status).empty());
  EXPECT_EQ(status, FT_IO_ERROR);
}

// The driver's request timeout becomes the larger of the two timeouts.
TEST_P(LineSettingsSimulatedBusOnly, TimeoutsReachTheDriver) {
  struct Case {
    ULONG read;
    ULONG write;
    uint32_t driver;
  };
  const Case cases[] = {{100, 500, 500}, {700, 200, 700}, {0, 0, 0}, {0xFFFFFFFF, 1, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.read) + "/" + std::to_string(c.write));
    EXPECT_EQ(FT_SetTimeouts(handle_, c.read, c.write), FT_OK);
    EXPECT_EQ(MirelSim_DriverTimeout(id_), c.driver);
  }
}

// The reset and the two purges. In the classic set resetting needs no open device: a listed one
// receives them; the full profile resets only an open device.
TEST_P(LineSettings, ResetReachesAnOpenDeviceAndInTheClassicSetAListedOne) {
  const std::vector<MirelSimVendorRequest> reset = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  FT_STATUS status = 0xFF;
  EXPECT_EQ(RequestsOf([](FT_HANDLE h) { return FT_ResetDevice(h); }, &status), reset);
  EXPECT_EQ(status, FT_OK);
  ASSERT_EQ(FT_Close(handle_), FT_OK);
  const std::vector<MirelSimVendorRequest> sent = RequestsOf([](FT_HANDLE h) { return FT_ResetDevice(h); }, &status);
  EXPECT_EQ(status, Full() ? FT_INVALID_HANDLE : FT_OK);
  EXPECT_EQ(sent, Full() ? std::vector<MirelSimVendorRequest>{} : reset);
}
