// SPDX-License-Identifier: MIT
// The serial line of the device when it is paced: a transmit buffer that the host's OUT packets
// fill and that empties onto the line one character at a time, a receive buffer that the line
// fills and the IN packets empty, both of 256 bytes, and the character time that the baud rate
// and the data format (start bit, data bits, parity, stop bits) give. In loopback the line brings
// every transmitted character back to the receiver; otherwise it goes to the far end, which may
// also send characters of its own at the line's rate.
//
// Time is the caller's: every step is given the time it happens at, and Advance carries the line
// up to a time, so that nothing here sleeps or needs a thread. A character that arrives when the
// receive buffer is full is lost and sets the overrun flag, as a UART does. IN transfers waiting
// on the device take its packets as they fill, so the buffer then holds their room besides its
// own: it overflows only when no waiting transfer has room left, however late the caller looks.
// With RTS/CTS flow control in loopback the device's RTS, wired to its own CTS, drops while the
// receive buffer is full: the transmitter holds its next character until the host takes bytes,
// and nothing overflows.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace mirelsim {

class PacedLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kBufferBytes = 256;

  PacedLine() { Reset(); }

  // The line settings: FTDI's baud divisor (vendor request 3: value, and the index's high byte on
  // chips with more divisor bits, not used here) and data format (request 4: data bits in bits 0
  // to 7, parity in bits 8 to 10, stop bits in bits 11 to 13 as 0 one, 1 one and a half, 2 two).
  void SetDivisor(uint16_t value);
  void SetFormat(uint16_t value);
  // After a bus reset: 9600 baud, 8 data bits, no parity, one stop bit, both buffers empty.
  void Reset();
  void PurgeReceive();
  void PurgeTransmit();

  // Carries the line up to `now`: characters leave the transmit buffer and arrive at the receive
  // buffer (loopback) or at *farEnd; the far end's own characters arrive at the receive buffer.
  void Advance(Clock::time_point now, bool loopback, std::vector<uint8_t>* farEnd);

  uint32_t TransmitRoom() const { return kBufferBytes - static_cast<uint32_t>(transmit_.size()); }
  // Puts bytes into the transmit buffer at `now` (after Advance to it); at most TransmitRoom().
  void Transmit(const uint8_t* bytes, uint32_t count, Clock::time_point now);
  // The far end sends these bytes, one character time each, starting at `now`.
  void FarEndSends(const uint8_t* bytes, size_t count, Clock::time_point now);

  // The data bytes that the IN transfers waiting on the device can take (after Advance to now).
  void SetWaitingRoom(uint32_t bytes);
  // RTS/CTS flow control (vendor request 2); off after a reset.
  void SetHandshake(bool on);

  uint32_t ReceivedCount() const { return static_cast<uint32_t>(receive_.size()); }
  // Takes up to `count` bytes from the receive buffer.
  uint32_t TakeReceived(uint8_t* out, uint32_t count);
  // Whether bytes were lost since the last call; the flag is cleared.
  bool TakeOverrun();

  // When the transmit buffer will have room for `bytes` (now when it has; max when it never will).
  Clock::time_point WhenTransmitRoom(uint32_t bytes, Clock::time_point now) const;
  // When the receive buffer will hold `bytes`, counting the characters now on their way to it
  // (max when those are too few).
  Clock::time_point WhenReceived(uint32_t bytes, bool loopback, Clock::time_point now) const;

  // Empties the line into `out` at once, in the order the bytes would have arrived (used when
  // pacing is switched off).
  void Drain(bool loopback, std::vector<uint8_t>* out, std::vector<uint8_t>* farEnd);

  Clock::duration CharacterTime() const { return character_; }

 private:
  void Arrive(uint8_t byte);
  void UpdateCharacterTime();
  uint32_t Capacity() const { return kBufferBytes + waitingRoom_; }
  // A held transmitter starts its next character now: once the receive buffer has room again,
  // or whatever the room when the hold no longer applies.
  void Resume(bool whateverRoom = false);

  uint32_t bitEighths_ = 0;  // one bit's time in eighths of a period of the 3 MHz clock
  uint32_t halfBits_ = 20;  // bits per character, in halves: start, data, parity, stop
  Clock::duration character_{};
  std::deque<uint8_t> transmit_;
  Clock::time_point transmitDone_{};  // when the first byte of transmit_ has left
  std::deque<uint8_t> farEnd_;
  Clock::time_point farEndDone_{};    // when the first byte of farEnd_ has arrived
  std::deque<uint8_t> receive_;
  uint32_t waitingRoom_ = 0;  // of the IN transfers waiting: kept across resets, as they are
  bool overrun_ = false;
  bool handshake_ = false;
  bool held_ = false;  // the transmitter waits for room in the receive buffer (handshake, loopback)
  Clock::time_point advancedTo_{};  // the latest time Advance carried the line to
};

}  // namespace mirelsim
