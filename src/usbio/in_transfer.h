// SPDX-License-Identifier: MIT
// The IN transfers of the device, decoded in one place. Every USB packet of a transfer (the
// pipe's maximum packet size; the last one may be short) begins with the device's modem status
// and line status bytes; the rest of the packet is data. The classic read (IOHandler) and the
// background reader of the full D2XX profile both take their bytes through InTransfer_Decode.
#pragma once
#include <cstdint>

// The status bytes at the front of every IN packet: modem status, then line status.
constexpr uint32_t kInStatusBytes = 2;

// Whether packets of this maximum packet size carry data besides their status bytes. A bulk or
// interrupt pipe whose packets cannot is refused when the device is opened: its transfers cannot
// be split into packets.
constexpr bool InTransfer_PacketsCarryData(uint32_t packetSize) { return packetSize > kInStatusBytes; }

// The newest status pair that the decoded transfers brought.
struct InStatus {
  uint8_t modem;
  uint8_t line;
  bool seen;  // false until a packet brought its status bytes
};

// Decodes a transfer of `count` bytes, packet by packet in order: each packet's status pair goes
// to status(uint8_t modem, uint8_t line), its data bytes to take(const uint8_t* data, uint32_t
// length), never with a length of 0. With a packet size whose packets carry no data (0: not
// known) the transfer is taken as one packet. A last piece shorter than the status bytes carries
// nothing.
template <class Status, class Take>
void InTransfer_DecodeEach(const uint8_t* transfer, uint32_t count, uint32_t packetSize, Status&& status,
                           Take&& take) {
  if (!InTransfer_PacketsCarryData(packetSize) || packetSize > count) packetSize = count;
  for (uint32_t start = 0; start < count; start += packetSize) {
    const uint32_t length = count - start < packetSize ? count - start : packetSize;
    if (length < kInStatusBytes) break;
    status(transfer[start], transfer[start + 1]);
    if (length > kInStatusBytes) take(transfer + start + kInStatusBytes, length - kInStatusBytes);
  }
}

// The same, keeping only the newest status pair in *status (none: not kept).
template <class Take>
void InTransfer_Decode(const uint8_t* transfer, uint32_t count, uint32_t packetSize, InStatus* status, Take&& take) {
  InTransfer_DecodeEach(
      transfer, count, packetSize,
      [status](uint8_t modem, uint8_t line) {
        if (status != nullptr) *status = InStatus{modem, line, true};
      },
      take);
}
