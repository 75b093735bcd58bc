// SPDX-License-Identifier: MIT
// The Win32-style timeouts as deadlines. See w32_timeouts.h.
#include "api/w32_timeouts.h"

namespace {

// multiplier x count + constant, kNoTimeLimit when both are 0 or the sum does not fit.
uint32_t Total(DWORD multiplier, DWORD constant, uint32_t count) {
  if (multiplier == 0 && constant == 0) return kNoTimeLimit;
  const uint64_t total = uint64_t{multiplier} * count + constant;
  return total < kNoTimeLimit ? static_cast<uint32_t>(total) : kNoTimeLimit;
}

}  // namespace

ReadDeadline W32Timeouts_Read(const FTTIMEOUTS& timeouts, uint32_t count) {
  const DWORD interval = timeouts.ReadIntervalTimeout;
  const DWORD multiplier = timeouts.ReadTotalTimeoutMultiplier;
  const DWORD constant = timeouts.ReadTotalTimeoutConstant;
  if (interval == MAXDWORD && multiplier == 0 && constant == 0) {
    return {kNoTimeLimit, kNoTimeLimit, true, false, false};
  }
  if (interval == MAXDWORD && multiplier == MAXDWORD && constant != 0 && constant != MAXDWORD) {
    return {constant, kNoTimeLimit, false, true, false};
  }
  return {Total(multiplier, constant, count), interval == 0 ? kNoTimeLimit : interval, false, false, false};
}

uint32_t W32Timeouts_WriteLimitMs(const FTTIMEOUTS& timeouts, uint32_t count) {
  return Total(timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant, count);
}
