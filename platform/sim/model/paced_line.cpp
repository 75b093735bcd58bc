// SPDX-License-Identifier: MIT
// The paced serial line of the device. See paced_line.h.
#include "sim/model/paced_line.h"

#include <algorithm>

namespace mirelsim {
namespace {

constexpr double kDivisorBaseHz = 3000000;
// The fraction code in bits 14 and 15 of the divisor, as eighths: 0, 1/2, 1/4, 1/8.
constexpr uint32_t kFractionEighths[] = {0, 4, 2, 1};
// Divisors 0 and 1 are the chip's two fastest rates, 3 and 2 Mbaud: the periods of 1 and 1.5.
constexpr uint32_t kEighthsOfDivisor0 = 8;
constexpr uint32_t kEighthsOfDivisor1 = 12;
constexpr uint32_t kEighthsAt9600 = 2500;  // 312.5

}  // namespace

void PacedLine::SetDivisor(uint16_t value) {
  const uint32_t eighths = uint32_t{value & 0x3FFFu} * 8 + kFractionEighths[value >> 14];
  if (eighths == 0)
    bitEighths_ = kEighthsOfDivisor0;
  else if (eighths == 8)
    bitEighths_ = kEighthsOfDivisor1;
  else
    bitEighths_ = eighths;
  UpdateCharacterTime();
}

void PacedLine::SetFormat(uint16_t value) {
  // Sizes outside 5 to 8 are clamped, so 0 counts as 5 data bits.
  const uint32_t dataBits = std::min<uint32_t>(std::max<uint32_t>(value & 0xFF, 5), 8);
  const uint32_t parity = (value >> 8) & 7;
  const uint32_t stop = (value >> 11) & 7;
  const uint32_t stopHalves = stop == 1 ? 3 : (stop == 2 ? 4 : 2);
  // Halves keep one and a half stop bits whole. 8 data bits, no parity and one stop bit give 2 * 9
  // + 2 = 20, that is 10 bits.
  halfBits_ = 2 * (1 + dataBits + (parity != 0 ? 1 : 0)) + stopHalves;
  UpdateCharacterTime();
}

void PacedLine::Reset() {
  bitEighths_ = kEighthsAt9600;
  halfBits_ = 20;
  UpdateCharacterTime();
  handshake_ = false;
  PurgeReceive();
  PurgeTransmit();
  farEnd_.clear();
}

void PacedLine::PurgeReceive() {
  receive_.clear();
  overrun_ = false;
  Resume();
}

void PacedLine::PurgeTransmit() {
  transmit_.clear();
  held_ = false;
}

void PacedLine::SetWaitingRoom(uint32_t bytes) {
  waitingRoom_ = bytes;
  Resume();
}

void PacedLine::SetHandshake(bool on) {
  handshake_ = on;
  if (!on) Resume(true);
}

void PacedLine::Resume(bool whateverRoom) {
  if (!held_ || (!whateverRoom && receive_.size() >= Capacity())) return;
  held_ = false;
  transmitDone_ = advancedTo_ + character_;
}

void PacedLine::UpdateCharacterTime() {
  character_ = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(halfBits_ / 2.0 * bitEighths_ / 8.0 / kDivisorBaseHz));
}

void PacedLine::Arrive(uint8_t byte) {
  if (receive_.size() < Capacity())
    receive_.push_back(byte);
  else
    overrun_ = true;
}

void PacedLine::Advance(Clock::time_point now, bool loopback, std::vector<uint8_t>* farEnd) {
  if (!loopback) Resume(true);  // the far end's CTS is not held
  advancedTo_ = std::max(advancedTo_, now);
  // The two streams in the order their characters complete.
  for (;;) {
    bool sending = !held_ && !transmit_.empty() && transmitDone_ <= now;
    if (sending && loopback && handshake_ && receive_.size() >= Capacity()) {
      held_ = true;  // the character never started: CTS was down
      sending = false;
    }
    const bool hearing = !farEnd_.empty() && farEndDone_ <= now;
    if (!sending && !hearing) return;
    if (sending && (!hearing || transmitDone_ <= farEndDone_)) {
      const uint8_t byte = transmit_.front();
      transmit_.pop_front();
      if (loopback)
        Arrive(byte);
      else if (farEnd)
        farEnd->push_back(byte);
      transmitDone_ += character_;  // the next one follows back to back
    } else {
      Arrive(farEnd_.front());
      farEnd_.pop_front();
      farEndDone_ += character_;
    }
  }
}

void PacedLine::Transmit(const uint8_t* bytes, uint32_t count, Clock::time_point now) {
  // An idle line starts on the first byte at once.
  if (transmit_.empty()) transmitDone_ = now + character_;
  transmit_.insert(transmit_.end(), bytes, bytes + std::min(count, TransmitRoom()));
}

void PacedLine::FarEndSends(const uint8_t* bytes, size_t count, Clock::time_point now) {
  if (farEnd_.empty()) farEndDone_ = now + character_;
  // This queue has no limit; the 256 bytes apply only once a character arrives.
  farEnd_.insert(farEnd_.end(), bytes, bytes + count);
}

uint32_t PacedLine::TakeReceived(uint8_t* out, uint32_t count) {
  const uint32_t n = std::min(count, ReceivedCount());
  std::copy_n(receive_.begin(), n, out);
  receive_.erase(receive_.begin(), receive_.begin() + n);
  Resume();
  return n;
}

bool PacedLine::TakeOverrun() {
  const bool lost = overrun_;
  overrun_ = false;
  return lost;
}

PacedLine::Clock::time_point PacedLine::WhenTransmitRoom(uint32_t bytes, Clock::time_point now) const {
  if (bytes <= TransmitRoom()) return now;
  // A held transmitter goes on only when the host takes bytes.
  if (bytes > kBufferBytes || held_) return Clock::time_point::max();
  // Room for `bytes` once the `missing`-th byte of the buffer has left.
  const uint32_t missing = bytes - TransmitRoom();
  return transmitDone_ + character_ * (missing - 1);
}

PacedLine::Clock::time_point PacedLine::WhenReceived(uint32_t bytes, bool loopback, Clock::time_point now) const {
  if (bytes <= ReceivedCount()) return now;
  const size_t missing = bytes - ReceivedCount();
  const size_t fromTransmit = loopback ? transmit_.size() : 0;
  // Past this check the two streams hold enough characters, so the loop never picks the max() of
  // an exhausted one.
  if (fromTransmit + farEnd_.size() < missing) return Clock::time_point::max();
  // The missing-th arrival of two streams of evenly spaced characters, taken in turn.
  size_t t = 0, f = 0;
  Clock::time_point at = now;
  for (size_t i = 0; i < missing; ++i) {
    const Clock::time_point nextT = t < fromTransmit ? transmitDone_ + character_ * static_cast<Clock::rep>(t) : Clock::time_point::max();
    const Clock::time_point nextF = f < farEnd_.size() ? farEndDone_ + character_ * static_cast<Clock::rep>(f) : Clock::time_point::max();
    // With 1 ms characters, transmissions due at 1 and 2 ms and a far-end byte at 1.5 ms, the
    // second arrival is at 1.5 ms.
    if (nextT <= nextF) {
      at = nextT;
      ++t;
    } else {
      at = nextF;
      ++f;
    }
  }
  return at;
}

// The overrun flag is left alone, so a loss before the switch can still be taken with TakeOverrun.
// Outside loopback with `farEnd` null, the unsent bytes are dropped.
void PacedLine::Drain(bool loopback, std::vector<uint8_t>* out, std::vector<uint8_t>* farEnd) {
  out->insert(out->end(), receive_.begin(), receive_.end());
  if (loopback)
    out->insert(out->end(), transmit_.begin(), transmit_.end());
  else if (farEnd)
    farEnd->insert(farEnd->end(), transmit_.begin(), transmit_.end());
  out->insert(out->end(), farEnd_.begin(), farEnd_.end());
  receive_.clear();
  transmit_.clear();
  farEnd_.clear();
}

}  // namespace mirelsim
