// SPDX-License-Identifier: MIT
// Transfers on the bulk pipes: packets with status bytes, the latency timer, loopback and purge.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_support.h"

using namespace simtest;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;
using simdevices::Counting;

namespace {

const Bytes kStatus = {0x31, 0x60};

Bytes Packet(const Bytes& data) {
  Bytes packet = kStatus;
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

class Pipes : public ConfiguredDevice {
 protected:
  void Send(const Bytes& bytes) { DeviceSends(id, bytes); }
  Bytes Read(uint32_t size = 4096) {
    Bytes bytes;
    EXPECT_TRUE(ReadPacket(reader, &bytes, size));
    return bytes;
  }
  // How long a read waits for status bytes alone.
  milliseconds StatusOnlyWait() {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(), kStatus);
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(Pipes, WithNothingToSendTheStatusComesOnceTheLatencyTimerRan) {
  EXPECT_GE(StatusOnlyWait().count(), 16);
  ASSERT_TRUE(VendorRequest(device, 9, 60).ok);
  EXPECT_GE(StatusOnlyWait().count(), 60);
}

// A silent device answers no IN transfer with its status alone: a read waits past the latency
// timer until bytes come, and the driver's request timeout ends a read that gets none.
TEST_F(Pipes, ASilentDeviceAnswersOnlyWithData) {
  ASSERT_EQ(MirelSim_SetSilent(id, 1), 0);
  Bytes got;
  std::thread waiting([&] { got = Read(); });
  ASSERT_TRUE(AwaitPending(id, 0x81, 1));
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(MirelSim_PendingTransfers(id, 0x81), 1u) << "still waiting, past the latency timer of 16 ms";
  Send(Counting(5));
  waiting.join();
  EXPECT_EQ(got, Packet(Counting(5)));

  const DeviceParameters parameters{0, 100};
  ASSERT_TRUE(Control(device, IoctlSetDeviceParameters, &parameters, sizeof parameters).ok);
  uint8_t bytes[64];
  uint32_t count = 77;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(Sys_DriverRead(reader, bytes, sizeof bytes, 0, &count)), SYS_ERROR_WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(MirelSim_SetSilent(id, 0), 0);
  EXPECT_EQ(Read(), kStatus) << "no longer silent";
}

// A read is one USB transfer: 64-byte packets, each with the status bytes first, until a short
// packet (a full one with nothing after it is followed by a packet of status alone) or until the
// read's buffer is full, which may cut a packet: the rest stays at the device.
TEST_F(Pipes, AReadGivesThePacketsOfOneTransfer) {
  const Bytes data = Counting(200);
  Send(data);
  auto part = [&data](size_t from, size_t to) { return Bytes(data.begin() + from, data.begin() + to); };
  Bytes expected = Packet(part(0, 62));
  for (const Bytes& packet : {Packet(part(62, 124)), Packet(part(124, 134))})
    expected.insert(expected.end(), packet.begin(), packet.end());
  EXPECT_EQ(Read(64 * 2 + 12), expected) << "cut to the read's size";
  expected = Packet(part(134, 196));
  for (const Bytes& packet : {Packet(part(196, 200))}) expected.insert(expected.end(), packet.begin(), packet.end());
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(Read(), kStatus);
  Send(part(0, 62));
  expected = Packet(part(0, 62));
  expected.insert(expected.end(), kStatus.begin(), kStatus.end());
  EXPECT_EQ(Read(), expected) << "a full packet with nothing after it";
}

TEST_F(Pipes, WrittenBytesAreReceivedOrLoopedBack) {
  EXPECT_EQ(Write(writer, "hello"), 5u);
  EXPECT_EQ(MirelSim_Received(id, nullptr, 0), 5u);
  EXPECT_EQ(TakeReceived(id), "hello");
  EXPECT_EQ(TakeReceived(id), "");

  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  const Bytes data = Counting(70, 'a');
  EXPECT_EQ(Write(writer, std::string(data.begin(), data.end())), 70u);
  Bytes expected = Packet(Bytes(data.begin(), data.begin() + 62));
  const Bytes second = Packet(Bytes(data.begin() + 62, data.end()));
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(TakeReceived(id), "");
}

struct PurgeCase {
  uint16_t value;
  bool receiveKept;   // bytes on their way to the host
  bool transmitKept;  // bytes the host wrote
};

class Purge : public Pipes, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(Purge, ClearsTheSidesItNames) {
  Send(Counting(10));
  ASSERT_EQ(Write(writer, "abc"), 3u);
  ASSERT_TRUE(VendorRequest(device, 0, GetParam().value).ok);
  EXPECT_EQ(Read().size(), GetParam().receiveKept ? 12u : 2u);
  EXPECT_EQ(TakeReceived(id).size(), GetParam().transmitKept ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, Purge,
                         ::testing::Values(PurgeCase{0, false, false}, PurgeCase{1, false, true},
                                           PurgeCase{2, true, false}, PurgeCase{3, true, true}),
                         [](const ::testing::TestParamInfo<PurgeCase>& info) {
                           return "value_" + std::to_string(info.param.value);
                         });

TEST_F(Pipes, TransfersNeedTheRightPipeAndAccess) {
  uint8_t byte = 0;
  uint32_t count = 0;
  EXPECT_EQ(ErrorOf(Sys_DriverRead(writer, &byte, 1, 0, &count)), SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ErrorOf(Sys_DriverWrite(reader, &byte, 1, &count)), SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ErrorOf(Sys_DriverRead(device, &byte, 1, 0, &count)), SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ErrorOf(Sys_DriverRead(reader, nullptr, 1, 0, &count)), SYS_ERROR_INVALID_PARAMETER);
  SysHandle writeOnly = OpenPipe(id, 0x81, SYS_ACCESS_WRITE, SYS_SHARE_WRITE);
  ASSERT_NE(writeOnly, SYS_INVALID_HANDLE);
  EXPECT_EQ(ErrorOf(Sys_DriverRead(writeOnly, &byte, 1, 0, &count)), SYS_ERROR_ACCESS_DENIED);
  Sys_DriverClose(writeOnly);
}

}  // namespace
