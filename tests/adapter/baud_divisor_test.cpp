// SPDX-License-Identifier: MIT
// The baud divisor of a rate: the values of a table of rates (the ten classic ones as the
// configuration record has always sent them), and for each that no divisor the device takes comes
// nearer, found by trying them all.
#include <gtest/gtest.h>

#include <cmath>

#include "adapter/baud_divisor.h"

namespace {

constexpr uint32_t kRefused = 0x10000;  // no value: the rate is refused

struct RateCase {
  uint32_t rate;
  uint32_t value;
};

const RateCase kRates[] = {
    // The classic rates.
    {300, 0x2710}, {600, 0x1388}, {1200, 0x09C4}, {2400, 0x04E2}, {4800, 0x0271},
    {9600, 0x4138}, {19200, 0x809C}, {38400, 0xC04E}, {57600, 0xC034}, {115200, 0x001A},
    // The other rates of ftd2xx.h and those hosts use (MIDI, DMX, the megabaud ones).
    {14400, 0x80D0}, {31250, 0x0060}, {230400, 0x000D}, {250000, 0x000C}, {460800, 0x4006},
    {921600, 0x8003}, {1000000, 0x0003}, {1500000, 0x0002}, {2000000, 0x0001}, {3000000, 0x0000},
    // The ends of the range, and the gaps the divisors leave: 3 % either side of 1.5 and 2 Mbaud.
    {183, 0x7FFF}, {182, kRefused}, {3000001, kRefused}, {3100000, kRefused}, {0, kRefused},
    {1545000, 0x0002}, {1550000, kRefused}, {1700000, kRefused}, {1940000, kRefused},
    {1945000, 0x0001}, {2500000, kRefused},
};

// The rate a divisor value runs the line at, or 0 for a value the device does not take (a
// fraction below a whole part of 2).
double RateOf(uint32_t value) {
  if (value == 0) return 3000000;
  if (value == 1) return 2000000;
  static const double kFraction[] = {0, 0.5, 0.25, 0.125};
  const uint32_t whole = value & 0x3FFF;
  if (whole < 2) return 0;
  return 3000000 / (whole + kFraction[value >> 14]);
}

double Error(double actual, uint32_t rate) { return std::fabs(actual - rate) / rate; }

TEST(BaudDivisor, GivesTheValueOfEachRateAndRefusesTheUnreachable) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    BaudDivisor divisor{0xAAAA, 0xAAAA};
    const Result result = BaudDivisor_ForRate(c.rate, &divisor);
    EXPECT_EQ(result, c.value == kRefused ? ResultRefused : ResultOk);
    EXPECT_EQ(divisor.value, c.value == kRefused ? 0 : c.value);
    EXPECT_EQ(divisor.index, 0);
  }
}

TEST(BaudDivisor, NoDivisorComesNearerAndTheOneGivenIsWithinThreePercent) {
  for (const RateCase& c : kRates) {
    if (c.rate == 0) continue;  // no divisor has a distance to it
    SCOPED_TRACE(c.rate);
    double best = INFINITY;
    for (uint32_t value = 0; value <= 0xFFFF; ++value) {
      const double actual = RateOf(value);
      if (actual != 0) best = std::fmin(best, Error(actual, c.rate));
    }
    BaudDivisor divisor{};
    const bool inRange = c.rate >= kBaudRateLowest && c.rate <= kBaudRateHighest;
    ASSERT_EQ(BaudDivisor_ForRate(c.rate, &divisor) == ResultOk, inRange && best <= 0.03);
    if (c.value == kRefused) continue;
    EXPECT_NEAR(Error(RateOf(divisor.value), c.rate), best, 1e-12);
  }
}

}  // namespace
