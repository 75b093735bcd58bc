// SPDX-License-Identifier: MIT
// The decoder of IN transfers: the status bytes at every packet boundary, the newest pair kept,
// the data handed on in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usbio/in_transfer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A transfer as the device makes it: packets of `packetSize` bytes, each its status pair
// (modem 0x10 + packet number, line 0x60) and then data counting up from 0 across the packets.
Bytes Transfer(uint32_t packetSize, uint32_t dataBytes) {
  Bytes transfer;
  uint8_t next = 0;
  for (uint8_t packet = 0; dataBytes != 0; ++packet) {
    transfer.push_back(static_cast<uint8_t>(0x10 + packet));
    transfer.push_back(0x60);
    for (uint32_t i = 0; i + 2 < packetSize && dataBytes != 0; ++i, --dataBytes) transfer.push_back(next++);
  }
  return transfer;
}

struct Decoded {
  Bytes data;
  uint32_t pieces = 0;  // calls of take
  InStatus status{};
};

Decoded Decode(const Bytes& transfer, uint32_t packetSize, uint32_t count) {
  Decoded decoded;
  InTransfer_Decode(transfer.data(), count, packetSize, &decoded.status, [&](const uint8_t* data, uint32_t length) {
    EXPECT_NE(length, 0u);
    decoded.data.insert(decoded.data.end(), data, data + length);
    ++decoded.pieces;
  });
  return decoded;
}

Bytes CountingUp(uint32_t n) {
  Bytes bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(InTransfer, OnlyPacketsWithRoomForDataCarryData) {
  for (uint32_t size : {0u, 1u, 2u}) EXPECT_FALSE(InTransfer_PacketsCarryData(size)) << size;
  for (uint32_t size : {3u, 8u, 64u, 512u}) EXPECT_TRUE(InTransfer_PacketsCarryData(size)) << size;
}

// Every packet's status pair goes, whatever the packet size; the last packet may be short.
TEST(InTransfer, DropsTheStatusBytesAtEveryPacketBoundaryAndKeepsTheNewestPair) {
  struct Case {
    uint32_t packetSize;
    uint32_t dataBytes;
    uint32_t packets;
  } const cases[] = {{3, 5, 5}, {8, 6, 1}, {8, 7, 2}, {64, 124, 2}, {64, 125, 3}, {512, 600, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("packet size " + std::to_string(c.packetSize) + ", " + std::to_string(c.dataBytes) + " bytes");
    const Bytes transfer = Transfer(c.packetSize, c.dataBytes);
    const Decoded decoded = Decode(transfer, c.packetSize, static_cast<uint32_t>(transfer.size()));
    EXPECT_EQ(decoded.data, CountingUp(c.dataBytes));
    EXPECT_EQ(decoded.pieces, c.packets);
    EXPECT_TRUE(decoded.status.seen);
    EXPECT_EQ(decoded.status.modem, 0x10 + c.packets - 1) << "the last packet's pair";
    EXPECT_EQ(decoded.status.line, 0x60);
  }
}

// A packet size that leaves no room for data (0: not known) takes the transfer as one packet.
TEST(InTransfer, APacketSizeWithoutRoomForDataMakesTheTransferOnePacket) {
  const Bytes transfer = {0x31, 0x60, 1, 2, 3, 0x32, 0x61, 4};
  for (uint32_t size : {0u, 1u, 2u, 9u}) {
    const Decoded decoded = Decode(transfer, size, 8);
    EXPECT_EQ(decoded.data, (Bytes{1, 2, 3, 0x32, 0x61, 4})) << size;
    EXPECT_EQ(decoded.status.modem, 0x31) << size;
  }
}

TEST(InTransfer, StatusOnlyAndCutPacketsCarryNoData) {
  const Bytes transfer = {0x31, 0x60, 7, 0x32, 0x62, 8, 0x33};
  Decoded decoded = Decode(transfer, 3, 2);  // status bytes alone
  EXPECT_TRUE(decoded.data.empty());
  EXPECT_EQ(decoded.pieces, 0u);
  EXPECT_TRUE(decoded.status.seen);
  decoded = Decode(transfer, 3, 7);  // a last piece of one byte has no status pair
  EXPECT_EQ(decoded.data, (Bytes{7, 8}));
  EXPECT_EQ(decoded.status.modem, 0x32);
  EXPECT_EQ(decoded.status.line, 0x62);
  decoded = Decode(transfer, 3, 1);
  EXPECT_FALSE(decoded.status.seen);
  decoded = Decode(transfer, 3, 0);
  EXPECT_FALSE(decoded.status.seen);
  EXPECT_EQ(decoded.pieces, 0u);
}

TEST(InTransfer, WithoutAStatusRecordOnlyTheDataIsHandedOn) {
  const Bytes transfer = Transfer(8, 10);
  Bytes data;
  InTransfer_Decode(transfer.data(), static_cast<uint32_t>(transfer.size()), 8, nullptr,
                    [&](const uint8_t* bytes, uint32_t length) { data.insert(data.end(), bytes, bytes + length); });
  EXPECT_EQ(data, CountingUp(10));
}

}  // namespace
