// SPDX-License-Identifier: MIT
// The device's bit modes and EEPROM, asked for as control transfers of the device model: the
// pins that request 12 reads in each mode, the bytes that drive them, the modes the device lacks,
// and the EEPROM words that stay until erased.
#include <gtest/gtest.h>

#include <vector>

#include "sim/model/device_model.h"

using namespace mirelsim;

namespace {

constexpr uint8_t kIn = 0x81;
constexpr uint8_t kOut = 0x02;
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
enum : uint8_t { kModemControl = 1, kDataCharacteristics = 4, kSetBitMode = 11, kGetBitMode = 12 };
enum : uint8_t { kReadEeprom = 0x90, kWriteEeprom = 0x91, kEraseEeprom = 0x92 };
constexpr uint16_t kDropDtrAndRts = 0x0300;
constexpr uint16_t kBreak8N1 = 0x4008;

uint16_t BitMode(uint8_t mode, uint8_t mask) { return static_cast<uint16_t>(mode << 8 | mask); }

class DeviceRequests : public ::testing::Test {
 protected:
  bool Vendor(uint8_t request, uint16_t value, uint16_t index = 0) {
    std::vector<uint8_t> none;
    return model.Control(SetupPacket{kVendorOut, request, value, index, 0}, nullptr, &none);
  }
  // The data stage of a vendor request to the host; empty when the device stalls it.
  std::vector<uint8_t> Ask(uint8_t request, uint16_t index, uint16_t length, uint8_t type = kVendorIn) {
    std::vector<uint8_t> answer = {0xEE};
    if (!model.Control(SetupPacket{type, request, 0, index, length}, nullptr, &answer)) {
      EXPECT_TRUE(answer.empty());
    }
    return answer;
  }
  int Pins() {
    const std::vector<uint8_t> answer = Ask(kGetBitMode, 0, 1);
    return answer.size() == 1 ? answer[0] : -1;
  }
  int Word(uint16_t index) {
    const std::vector<uint8_t> answer = Ask(kReadEeprom, index, 2);
    return answer.size() == 2 ? answer[0] | answer[1] << 8 : -1;
  }
  void Write(std::vector<uint8_t> bytes) {
    EXPECT_EQ(model.ReceiveOut(kOut, bytes.data(), static_cast<uint32_t>(bytes.size()), Clock::now()), bytes.size());
  }

  DeviceModel model{0x0403, 0x8C70, "PINS"};
};

// The data bus pins D0 to D7: TXD, RXD, RTS#, CTS#, DTR#, DSR#, DCD#, RI#.
struct PinCase {
  const char* name;
  uint16_t bitMode;    // request 11's value
  bool loopback;
  uint8_t modemBits;   // CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80 from the far end
  bool dropLinesAndBreak;  // DTR and RTS dropped and a break sent, in the reset mode
  std::vector<uint8_t> written;
  uint8_t pins;
};

void PrintTo(const PinCase& c, std::ostream* out) { *out << c.name; }

class PinsFollowTheModeAndMask : public DeviceRequests, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinsFollowTheModeAndMask, AsRequest12ReadsThem) {
  const PinCase& c = GetParam();
  model.loopback = c.loopback;
  model.modemBits = c.modemBits;
  if (c.dropLinesAndBreak) {
    ASSERT_TRUE(Vendor(kModemControl, kDropDtrAndRts));
    ASSERT_TRUE(Vendor(kDataCharacteristics, kBreak8N1));
  }
  ASSERT_TRUE(Vendor(kSetBitMode, c.bitMode));
  Write(c.written);
  EXPECT_EQ(Pins(), c.pins);
  EXPECT_EQ(model.bitMode(), c.bitMode >> 8);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PinsFollowTheModeAndMask,
    ::testing::Values(
        // The UART drives TXD high, RTS# and DTR# low (both raised); CTS# and DSR# low as the far
        // end asserts them, DCD# and RI# high.
        PinCase{"ResetModeUart", BitMode(0x00, 0xFF), false, 0x30, false, {}, 0xC3},
        PinCase{"ResetModeBreakAndLinesDropped", BitMode(0x00, 0x00), false, 0xC0, true, {}, 0x3E},
        PinCase{"ResetModeLoopbackPlug", BitMode(0x00, 0x00), true, 0x00, true, {}, 0xFC},
        PinCase{"AsyncAllOutputsTakeTheLastByte", BitMode(0x01, 0xFF), false, 0x30, false, {0x0F, 0xA5}, 0xA5},
        PinCase{"AsyncLowNibbleOutHighNibbleIn", BitMode(0x01, 0x0F), false, 0x30, false, {0xA5}, 0xD5},
        PinCase{"AsyncInputsThroughTheLoopbackPlug", BitMode(0x01, 0x15), true, 0x00, false, {0x05}, 0xCF},
        PinCase{"SyncAllOutputs", BitMode(0x04, 0xFF), false, 0x30, false, {0x3C}, 0x3C},
        PinCase{"CbusHighNibbleOutputsLowNibbleLevels", BitMode(0x20, 0xF5), false, 0x30, false, {}, 0x05},
        PinCase{"CbusInputsPulledUp", BitMode(0x20, 0x35), false, 0x30, false, {}, 0x0D}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceRequests, SynchronousBitBangSendsThePinsReadBeforeEachByte) {
  ASSERT_TRUE(Vendor(kSetBitMode, BitMode(0x04, 0xFF)));
  Write({0x11, 0x22, 0x33});
  std::vector<uint8_t> transfer(64);
  transfer.resize(model.FillIn(kIn, transfer.data(), 64));
  EXPECT_EQ(transfer, (std::vector<uint8_t>{0x31, 0x60, 0x00, 0x11, 0x22}));
  EXPECT_EQ(model.TakeReceived(nullptr, 0), 0u) << "nothing reached the UART";
  EXPECT_EQ(Pins(), 0x33);
}

TEST_F(DeviceRequests, ModesTheDeviceLacksAreStalledAndChangeNothing) {
  ASSERT_TRUE(Vendor(kSetBitMode, BitMode(0x01, 0xFF)));
  for (uint8_t mode : {0x02, 0x08, 0x10, 0x40, 0x03}) {
    EXPECT_FALSE(Vendor(kSetBitMode, BitMode(mode, 0x00))) << int{mode};
    EXPECT_EQ(model.bitMode(), 0x01);
  }
  EXPECT_EQ(model.vendorLog().size(), 1u) << "a stalled request was not performed";
}

TEST_F(DeviceRequests, ABusResetBringsTheResetModeBack) {
  ASSERT_TRUE(Vendor(kSetBitMode, BitMode(0x01, 0xFF)));
  Write({0x00});
  model.BusReset();
  EXPECT_EQ(model.bitMode(), 0x00);
  EXPECT_EQ(Pins(), 0xC3);
  const std::vector<uint8_t> bytes = {'u'};
  model.ReceiveOut(kOut, bytes.data(), 1, Clock::now());
  EXPECT_EQ(model.TakeReceived(nullptr, 0), 1u) << "written bytes reach the UART again";
}

TEST_F(DeviceRequests, EepromKeepsItsWordsUntilErased) {
  EXPECT_EQ(Word(0), 0xFFFF) << "as it comes: erased";
  ASSERT_TRUE(Vendor(kWriteEeprom, 0x1234, 5));
  ASSERT_TRUE(Vendor(kWriteEeprom, 0xBEEF, 127));
  model.BusReset();
  EXPECT_EQ(Word(5), 0x1234) << "across a bus reset";
  EXPECT_EQ(Word(127), 0xBEEF);
  EXPECT_EQ(Word(4), 0xFFFF);
  EXPECT_EQ(Ask(kReadEeprom, 5, 1), (std::vector<uint8_t>{0x34})) << "the answer cut to the length asked for";
  ASSERT_TRUE(Vendor(kEraseEeprom, 0));
  EXPECT_EQ(Word(5), 0xFFFF);
  EXPECT_EQ(Word(127), 0xFFFF);
}

TEST_F(DeviceRequests, EepromIndicesPastTheLastWordAndWrongDirectionsAreStalled) {
  EXPECT_FALSE(Vendor(kWriteEeprom, 0x1234, 128));
  EXPECT_EQ(Word(128), -1);
  EXPECT_EQ(Word(0xFFFF), -1);
  EXPECT_TRUE(Ask(kWriteEeprom, 3, 0).empty()) << "a write asked as a read";
  EXPECT_FALSE(Vendor(kReadEeprom, 0, 3)) << "a read with its data stage the wrong way";
  EXPECT_FALSE(Vendor(kGetBitMode, 0));
  EXPECT_TRUE(model.vendorLog().empty());
  for (uint16_t index = 0; index < kEepromWords; ++index) ASSERT_EQ(Word(index), 0xFFFF) << index;
}

}  // namespace
