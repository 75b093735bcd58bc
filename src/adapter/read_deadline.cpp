// SPDX-License-Identifier: MIT
// When a read returns. See read_deadline.h.
#include "adapter/read_deadline.h"

namespace {

// The time left of a limit, or that it has passed (false).
bool Remaining(uint32_t limitMs, uint32_t spentMs, uint32_t* leftMs) {
  if (limitMs == kNoTimeLimit) return true;
  if (spentMs >= limitMs) return false;
  if (limitMs - spentMs < *leftMs) *leftMs = limitMs - spentMs;
  return true;
}

}  // namespace

ReadDeadline ReadDeadline_ForTimeout(uint32_t timeoutMs) {
  return {timeoutMs == 0 ? kNoTimeLimit : timeoutMs, kNoTimeLimit, false, false, false};
}

ReadDeadline ReadDeadline_ForInterByteTimeout(uint32_t timeoutMs) {
  return {kNoTimeLimit, timeoutMs, timeoutMs == 0, false, true};
}

ReadStep ReadDeadline_Next(const ReadDeadline& deadline, const ReadProgress& progress) {
  const bool tookSome = progress.taken != 0;
  if (progress.taken >= progress.wanted || deadline.atOnce || (deadline.firstBytesEnd && tookSome)) {
    return {true, 0};
  }
  uint32_t left = kNoTimeLimit;
  if (!Remaining(deadline.totalMs, progress.elapsedMs, &left)) return {true, 0};
  const bool intervalRuns = tookSome || deadline.intervalFromStart;
  if (intervalRuns && !Remaining(deadline.intervalMs, progress.sinceBytesMs, &left)) return {true, 0};
  return {false, left};
}
