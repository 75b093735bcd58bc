// SPDX-License-Identifier: MIT
// The baud divisor of a rate. See baud_divisor.h.
#include "adapter/baud_divisor.h"

#include <algorithm>

namespace {

// Divisors are worked in eighths of a clock period: a bit lasts `eighths` / 8 / 3 MHz.
constexpr uint64_t kClockEighthsPerSecond = uint64_t{3000000} * 8;
constexpr uint32_t kLargestWhole = 0x3FFF;
constexpr uint32_t kSmallestFractionalWhole = 2;
constexpr uint32_t kToleratedPercent = 3;

struct Candidate {
  uint32_t eighths;  // the bit time it gives
  uint16_t value;
};

// The fractions, in eighths, and their codes in bits 14 and 15.
struct Fraction {
  uint32_t eighths;
  uint16_t code;
};
constexpr Fraction kFractions[] = {{0, 0}, {4, 1}, {2, 2}, {1, 3}};

// Divisor values 0 and 1: the bit times of 3 and 2 Mbaud.
constexpr Candidate kFastest[] = {{8, 0x0000}, {12, 0x0001}};

// How far the candidate's rate lies from `rate`, as a fraction with the denominator `eighths` and
// the rate's common to all candidates: |3 MHz * 8 - rate * eighths| / eighths.
uint64_t Distance(const Candidate& c, uint32_t rate) {
  const uint64_t wanted = uint64_t{rate} * c.eighths;
  return wanted > kClockEighthsPerSecond ? wanted - kClockEighthsPerSecond : kClockEighthsPerSecond - wanted;
}

bool Nearer(const Candidate& a, const Candidate& b, uint32_t rate) {
  return Distance(a, rate) * b.eighths < Distance(b, rate) * a.eighths;
}

void Consider(const Candidate& c, uint32_t rate, Candidate* best) {
  if (best->eighths == 0 || Nearer(c, *best, rate)) *best = c;
}

}  // namespace

Result BaudDivisor_ForRate(uint32_t rate, BaudDivisor* divisor) {
  *divisor = BaudDivisor{0, 0};
  if (rate < kBaudRateLowest || rate > kBaudRateHighest) return ResultRefused;
  Candidate best{0, 0};
  for (const Candidate& c : kFastest) Consider(c, rate, &best);
  // The divisors around the exact one (or the largest there is): its whole part and the next,
  // each with every fraction.
  const uint64_t whole = std::min<uint64_t>(kClockEighthsPerSecond / rate / 8, kLargestWhole);
  for (uint64_t w = whole; w <= whole + 1; ++w) {
    if (w < kSmallestFractionalWhole || w > kLargestWhole) continue;
    for (const Fraction& f : kFractions) {
      const Candidate c{static_cast<uint32_t>(w * 8 + f.eighths), static_cast<uint16_t>(w | uint32_t{f.code} << 14)};
      Consider(c, rate, &best);
    }
  }
  // Within 3 %: |actual - rate| / rate = Distance / (eighths * rate).
  if (Distance(best, rate) * 100 > uint64_t{kToleratedPercent} * best.eighths * rate) return ResultRefused;
  divisor->value = best.value;
  return ResultOk;
}
