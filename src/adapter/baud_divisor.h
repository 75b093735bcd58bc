// SPDX-License-Identifier: MIT
// The baud divisor that vendor request 3 carries, in the encoding of FTDI's application note
// AN232B-05: the device divides its 3 MHz clock by the whole part (bits 0 to 13 of the value)
// plus a fraction of none, one half, one quarter or one eighth (code 0, 1, 2 or 3 in bits 14 and
// 15). Divisors 0 and 1 stand for 3 and 2 Mbaud; the device takes no divisor between 1 and 2.
#pragma once
#include <cstdint>

#include "runtime/results.h"

// Request 3's value and index for one rate.
struct BaudDivisor {
  uint16_t value;
  uint16_t index;  // always 0: the device has no divisor bits beyond the value's
};

// The rates a host may ask for.
enum : uint32_t { kBaudRateLowest = 183, kBaudRateHighest = 3000000 };

// The divisor whose rate comes nearest to `rate`: ResultOk when the rate lies from
// kBaudRateLowest to kBaudRateHighest and that divisor runs the line within 3 % of it; otherwise
// ResultRefused with {0, 0}. *divisor must be given.
Result BaudDivisor_ForRate(uint32_t rate, BaudDivisor* divisor);
