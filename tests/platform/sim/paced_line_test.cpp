// SPDX-License-Identifier: MIT
// The paced line of the device: the character time of each rate and format, the transmit buffer
// that takes OUT packets only while it has room, IN packets at 62 bytes or on the latency timer,
// the overrun of a full receive buffer, the far end; all on a clock of the test's own, so that no
// case depends on how fast the machine runs. The last case carries a loopback stream through the
// driver's pipes on the real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sim/model/device_model.h"
#include "sim_support.h"

using namespace mirelsim;

namespace {

constexpr uint8_t kIn = 0x81;
constexpr uint8_t kOut = 0x02;
constexpr uint16_t kDivisor9600 = 0x4138;  // 312.5
constexpr uint16_t kDivisor115200 = 26;    // 115384 baud
constexpr uint16_t kFormat8N1 = 8;

std::vector<uint8_t> Pattern(size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

struct RateCase {
  const char* name;
  uint16_t divisor;
  uint16_t format;
  double nanoseconds;  // of one character
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class CharacterTime : public ::testing::TestWithParam<RateCase> {};

TEST_P(CharacterTime, CountsStartDataParityAndStopBits) {
  PacedLine line;
  line.SetDivisor(GetParam().divisor);
  line.SetFormat(GetParam().format);
  const std::chrono::duration<double, std::nano> character = line.CharacterTime();
  EXPECT_NEAR(character.count(), GetParam().nanoseconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CharacterTime,
    ::testing::Values(RateCase{"At9600_8N1", kDivisor9600, kFormat8N1, 10e9 / 9600},
                      RateCase{"At115200_8N1", kDivisor115200, kFormat8N1, 10e9 * 26 / 3000000},
                      RateCase{"At9600_7E1", kDivisor9600, 7 | 2 << 8, 10e9 / 9600},
                      RateCase{"At9600_8O2", kDivisor9600, 8 | 1 << 8 | 2 << 11, 12e9 / 9600},
                      RateCase{"At9600_8N1Half", kDivisor9600, 8 | 1 << 11, 10.5e9 / 9600},
                      RateCase{"At3000000_8N1", 0, kFormat8N1, 10e9 / 3000000},
                      RateCase{"At2000000_8N1", 1, kFormat8N1, 10e9 / 2000000},
                      RateCase{"At1000000_8E2", 3, 8 | 2 << 8 | 2 << 11, 12e9 / 1000000},
                      RateCase{"At250000_8N2", 12, 8 | 2 << 11, 11e9 / 250000},
                      RateCase{"At31250_8N1", 96, kFormat8N1, 10e9 / 31250},
                      RateCase{"At230769_8N1", 13, kFormat8N1, 10e9 * 13 / 3000000},
                      RateCase{"At183_8N1", 0x7FFF, kFormat8N1, 10e9 * 16383.5 / 3000000},
                      RateCase{"At14406_8N1Eighth", 0xC0D0, kFormat8N1, 10e9 * 208.125 / 3000000}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// A paced loopback device at 9600 baud 8N1 with a latency timer of 255 ms, on the test's clock.
class PacedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    model.loopback = true;
    Vendor(3, kDivisor9600);
    Vendor(4, kFormat8N1);
    Vendor(9, 255);
    model.SetPaced(true, t0);
  }
  void Vendor(uint8_t request, uint16_t value, uint16_t index = 0) {
    std::vector<uint8_t> none;
    ASSERT_TRUE(model.Control(SetupPacket{0x40, request, value, index, 0}, nullptr, &none));
  }
  // Whether two times are the same up to the rounding of the character time (1 ns per character).
  static ::testing::AssertionResult Same(Clock::time_point a, Clock::time_point b) {
    const auto apart = a > b ? a - b : b - a;
    if (apart <= std::chrono::microseconds(1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::chrono::duration<double, std::micro>(apart).count() << " us apart";
  }
  Clock::time_point At(double characters) const {
    return t0 + std::chrono::duration_cast<Clock::duration>(character * characters);
  }
  // One IN transfer at `now` of a transfer begun at `start`: its bytes, status included.
  std::vector<uint8_t> In(Clock::time_point start, Clock::time_point now, uint32_t size = 4096) {
    std::vector<uint8_t> bytes(size);
    bytes.resize(model.FillIn(kIn, bytes.data(), size, start, now));
    return bytes;
  }
  // Appends the data bytes of one IN transfer to *data; whether a packet reported an overrun.
  static bool TakeData(const std::vector<uint8_t>& transfer, std::vector<uint8_t>* data) {
    bool overrun = false;
    for (size_t at = 0; at < transfer.size(); at += 64) {
      overrun = overrun || (transfer[at + 1] & 0x02) != 0;
      data->insert(data->end(), transfer.begin() + static_cast<std::ptrdiff_t>(at + 2),
                   transfer.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(at + 64, transfer.size())));
    }
    return overrun;
  }

  DeviceModel model{0x0403, 0x8C70, "PACED"};
  const Clock::time_point t0 = Clock::now();
  const std::chrono::duration<double, std::nano> character{10e9 / 9600};
};

TEST_F(PacedDevice, TakesOutPacketsOnlyWhileTheTransmitBufferHasRoom) {
  const std::vector<uint8_t> out = Pattern(300);
  EXPECT_EQ(model.ReceiveOut(kOut, out.data(), 300, t0), 256u) << "four packets of 64 fit";
  Clock::time_point wakeAt;
  EXPECT_FALSE(model.OutReady(kOut, t0, &wakeAt, 44));
  EXPECT_TRUE(Same(wakeAt, At(44))) << "the last 44 bytes fit once 44 characters have left";
  EXPECT_FALSE(model.OutReady(kOut, At(43.9), &wakeAt, 44));
  EXPECT_TRUE(model.OutReady(kOut, At(44.01), &wakeAt, 44));
  EXPECT_EQ(model.ReceiveOut(kOut, out.data() + 256, 44, At(44.01)), 44u);
}

TEST_F(PacedDevice, SendsAnInPacketAt62BytesOrWhenTheLatencyTimerRuns) {
  const std::vector<uint8_t> out = Pattern(100);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 100, t0), 100u);
  Clock::time_point wakeAt;
  EXPECT_FALSE(model.InReady(kIn, t0, At(61.5), &wakeAt));
  EXPECT_TRUE(Same(wakeAt, At(62))) << "the 62nd byte is back after 62 characters";
  ASSERT_TRUE(model.InReady(kIn, t0, At(62.01), &wakeAt));
  std::vector<uint8_t> packet = {0x31, 0x60};
  packet.insert(packet.end(), out.begin(), out.begin() + 62);
  EXPECT_EQ(In(t0, At(62.01)), packet) << "one full packet; the rest waits for 62 bytes or the timer";

  // 38 bytes follow; the timer of a transfer begun at 62 characters runs 255 ms later.
  const Clock::time_point start = At(62);
  const Clock::time_point timer = start + std::chrono::milliseconds(255);
  EXPECT_FALSE(model.InReady(kIn, start, At(100), &wakeAt));
  EXPECT_EQ(wakeAt, timer);
  ASSERT_TRUE(model.InReady(kIn, start, timer, &wakeAt));
  packet = {0x31, 0x60};
  packet.insert(packet.end(), out.begin() + 62, out.end());
  EXPECT_EQ(In(start, timer), packet) << "a short packet with the rest";
  EXPECT_EQ(In(timer, timer + std::chrono::milliseconds(255)), (std::vector<uint8_t>{0x31, 0x60}));
}

// Paced, a silent device's latency timer sends a short packet only once a byte has arrived for
// it; with nothing on the line the transfer waits for a change.
TEST_F(PacedDevice, ASilentDeviceSendsAShortPacketOnlyWithData) {
  model.silent = true;
  Clock::time_point wakeAt;
  const Clock::time_point timer = t0 + std::chrono::milliseconds(255);
  EXPECT_FALSE(model.InReady(kIn, t0, timer + std::chrono::seconds(1), &wakeAt));
  EXPECT_EQ(wakeAt, Clock::time_point::max());
  const std::vector<uint8_t> out = Pattern(10);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 10, timer), 10u);
  EXPECT_FALSE(model.InReady(kIn, t0, timer, &wakeAt));
  EXPECT_TRUE(Same(wakeAt, timer + std::chrono::duration_cast<Clock::duration>(character)))
      << "the first byte is back one character after the timer ran";
  const Clock::time_point later = timer + std::chrono::duration_cast<Clock::duration>(character * 10.5);
  ASSERT_TRUE(model.InReady(kIn, t0, later, &wakeAt));
  std::vector<uint8_t> packet = {0x31, 0x60};
  packet.insert(packet.end(), out.begin(), out.end());
  EXPECT_EQ(In(t0, later), packet);
}

TEST_F(PacedDevice, AFullReceiveBufferLosesBytesAndReportsTheOverrunOnce) {
  const std::vector<uint8_t> out = Pattern(320);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 256, t0), 256u);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data() + 256, 64, At(256.01)), 64u);
  // At 320 characters (past the latency timer of a transfer begun at 0) the receive buffer
  // holds the first 256 bytes; the last 64 were lost.
  const std::vector<uint8_t> transfer = In(t0, At(320));
  std::vector<uint8_t> data;
  for (size_t at = 0; at < transfer.size(); at += 64) {
    EXPECT_EQ(transfer[at + 1], 0x62) << "overrun in the line status of packet " << at / 64;
    data.insert(data.end(), transfer.begin() + static_cast<std::ptrdiff_t>(at + 2),
                transfer.begin() + static_cast<std::ptrdiff_t>(std::min(at + 64, transfer.size())));
  }
  EXPECT_EQ(data, Pattern(256));
  EXPECT_EQ(In(At(320), At(320)), (std::vector<uint8_t>{0x31, 0x60})) << "reported once";
}

// IN transfers waiting on the device take its packets as they fill, as USB carries them whether
// or not the host's thread runs: a front that looks late finds every byte their room held, in
// order and without an overrun, and only the bytes beyond that room are lost.
TEST_F(PacedDevice, WaitingInTransfersHoldWhatTheFullReceiveBufferCannot) {
  const struct {
    const char* name;
    std::vector<uint32_t> waiting;  // the sizes of the IN transfers waiting
    size_t kept;                    // of the 320 bytes sent
  } cases[] = {
      {"one transfer with room for them all", {4096}, 320},
      {"one transfer of one packet: the two bytes beyond its room are lost", {64}, 256 + 62},
      {"two transfers of one packet: their rooms add up", {64, 64}, 320},
  };
  const std::vector<uint8_t> out = Pattern(320);
  Clock::time_point now = t0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t size : c.waiting) model.InTransferWaits(kIn, size, now);
    ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 256, now), 256u);
    now += std::chrono::duration_cast<Clock::duration>(character * 256.01);
    ASSERT_EQ(model.ReceiveOut(kOut, out.data() + 256, 64, now), 64u);
    now += std::chrono::duration_cast<Clock::duration>(character * 64.01);
    // Only now the front looks: each waiting transfer in turn, then one more for the rest.
    std::vector<uint8_t> data;
    bool overrun = false;
    for (uint32_t size : c.waiting) {
      overrun = TakeData(In(t0, now, size), &data) || overrun;
      model.InTransferEnds(kIn, size, now);
    }
    overrun = TakeData(In(t0, now), &data) || overrun;
    EXPECT_EQ(data, Pattern(c.kept));
    EXPECT_EQ(overrun, c.kept < out.size());
  }
}

// RTS/CTS flow control in loopback: the device's RTS drives its own CTS, so its transmitter
// holds while the receive buffer is full and goes on when the host takes bytes; nothing is lost
// however late the host looks.
TEST_F(PacedDevice, RtsCtsInLoopbackHoldsTheTransmitterWhileTheReceiveBufferIsFull) {
  Vendor(2, 0, 0x0100);
  const std::vector<uint8_t> out = Pattern(576);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 256, t0), 256u);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data() + 256, 256, At(256.01)), 256u);
  Clock::time_point wakeAt;
  EXPECT_FALSE(model.OutReady(kOut, At(600), &wakeAt, 64));
  EXPECT_EQ(wakeAt, Clock::time_point::max()) << "both buffers full: held until the host takes bytes";
  std::vector<uint8_t> data;
  EXPECT_FALSE(TakeData(In(t0, At(600)), &data));
  EXPECT_EQ(data, Pattern(256)) << "the full receive buffer";
  // The held characters go on from the moment the host took bytes.
  EXPECT_FALSE(model.OutReady(kOut, At(600), &wakeAt, 64));
  EXPECT_TRUE(Same(wakeAt, At(664))) << "room for a packet once 64 characters have left";
  EXPECT_FALSE(model.InReady(kIn, At(600), At(661.9), &wakeAt));
  EXPECT_TRUE(Same(wakeAt, At(662))) << "the 62nd is back 62 characters after the host took bytes";
  ASSERT_EQ(model.ReceiveOut(kOut, out.data() + 512, 64, At(664.01)), 64u);
  // The host looks late again and again (each look past the latency timer of the one before).
  for (double at = 900; data.size() < out.size() && at < 5000; at += 300) {
    EXPECT_FALSE(TakeData(In(At(at - 300), At(at)), &data)) << "an overrun at " << at;
  }
  EXPECT_EQ(data, out) << "every byte, in order";

  Vendor(2, 0, 0);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data(), 256, At(2000)), 256u);
  ASSERT_EQ(model.ReceiveOut(kOut, out.data() + 256, 64, At(2256.01)), 64u);
  data.clear();
  EXPECT_TRUE(TakeData(In(t0, At(2400)), &data)) << "without flow control the receive buffer overruns";
  EXPECT_EQ(data, Pattern(256));
}

TEST(PacedFarEnd, ReceivesAndSendsAtTheLineRate) {
  PacedLine line;
  line.SetDivisor(kDivisor9600);
  const Clock::time_point t0 = Clock::now();
  const Clock::duration character = line.CharacterTime();
  const std::vector<uint8_t> bytes = Pattern(10);
  line.Transmit(bytes.data(), 10, t0);
  line.FarEndSends(bytes.data(), 3, t0);
  std::vector<uint8_t> farEnd;
  line.Advance(t0 + character * 5, false, &farEnd);
  EXPECT_EQ(farEnd, Pattern(5));
  EXPECT_EQ(line.ReceivedCount(), 3u);
  EXPECT_EQ(line.WhenReceived(3, false, t0), t0) << "already there";
  EXPECT_EQ(line.WhenReceived(4, false, t0), PacedLine::Clock::time_point::max()) << "nothing more on its way";
}

// A writer thread and a reader thread stream through the driver's pipes on a paced loopback line
// at 115200 baud: every byte comes back in order, and not before the line could carry it.
TEST(PacedPipes, StreamTakesTheLineTimeAndKeepsEveryByte) {
  using namespace simtest;
  const int id = simdevices::Add("PACEDPIPE");
  ASSERT_GT(id, 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  SysHandle device = OpenDevice(id);
  ASSERT_TRUE(Configure(device));
  ASSERT_TRUE(VendorRequest(device, 3, kDivisor115200).ok);
  ASSERT_EQ(MirelSim_SetPacing(id, 1), 0);
  SysHandle reader = OpenPipe(id, kIn, SYS_ACCESS_READ, SYS_SHARE_READ);
  SysHandle writer = OpenPipe(id, kOut, SYS_ACCESS_WRITE, SYS_SHARE_WRITE);
  const std::vector<uint8_t> out = Pattern(1000, 7);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> written{false};
  std::thread write([&] {
    uint32_t sent = 0;
    EXPECT_TRUE(Sys_DriverWrite(writer, out.data(), static_cast<uint32_t>(out.size()), &sent));
    EXPECT_EQ(sent, out.size());
    written = true;
  });
  std::vector<uint8_t> back;
  while (back.size() < out.size()) {
    // A transfer of the status alone once every byte went out: the line is quiet, nothing more comes.
    const bool lastLook = written.load();
    std::vector<uint8_t> transfer;
    ASSERT_TRUE(ReadPacket(reader, &transfer));
    if (lastLook && transfer.size() <= 2) break;
    for (size_t at = 0; at < transfer.size(); at += 64) {
      back.insert(back.end(), transfer.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  transfer.begin() + static_cast<std::ptrdiff_t>(std::min(at + 64, transfer.size())));
    }
  }
  write.join();
  EXPECT_EQ(back, out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(1000LL * 10 * 1000000 / 115384));
  Sys_DriverClose(reader);
  Sys_DriverClose(writer);
  Sys_DriverClose(device);
}

}  // namespace
