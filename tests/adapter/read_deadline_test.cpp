// SPDX-License-Identifier: MIT
// When a read of the receive buffer returns: each rule a host can ask for, at the moments that
// decide it.
#include <gtest/gtest.h>

#include "adapter/read_deadline.h"

namespace {

constexpr uint32_t kNone = kNoTimeLimit;

struct StepCase {
  const char* name;
  ReadDeadline deadline;
  ReadProgress progress;  // elapsed, since bytes, taken, wanted
  bool done;
  uint32_t waitMs;  // when not done
};

const StepCase kSteps[] = {
    {"the count is there", {500, kNone, false, false, false}, {10, 0, 8, 8}, true, 0},
    {"a total limit waits what is left of it", {500, kNone, false, false, false}, {120, 0, 3, 8}, false, 380},
    {"a total limit that passed ends the read", {500, kNone, false, false, false}, {500, 20, 3, 8}, true, 0},
    {"no limit waits for the count", {kNone, kNone, false, false, false}, {100000, 5, 3, 8}, false, kNone},
    {"at once ends the first look, with nothing", {kNone, kNone, true, false, false}, {0, 0, 0, 8}, true, 0},
    {"first bytes: none yet waits for the constant", {200, kNone, false, true, false}, {50, 0, 0, 8}, false, 150},
    {"first bytes: any byte ends it", {200, kNone, false, true, false}, {50, 0, 1, 8}, true, 0},
    {"first bytes: none within the constant", {200, kNone, false, true, false}, {200, 0, 0, 8}, true, 0},
    // The interval counts only once the first bytes came.
    {"no interval before the first byte", {kNone, 30, false, false, false}, {1000, 1000, 0, 8}, false, kNone},
    {"the interval waits what is left of it", {kNone, 30, false, false, false}, {1000, 12, 2, 8}, false, 18},
    {"an interval that passed ends the read", {kNone, 30, false, false, false}, {1000, 30, 2, 8}, true, 0},
    {"the nearer of the two limits", {500, 30, false, false, false}, {490, 5, 2, 8}, false, 10},
    {"the nearer of the two limits, the other way", {500, 30, false, false, false}, {100, 5, 2, 8}, false, 25},
    // The inter-byte rule's interval counts from the start.
    {"from the start: nothing yet, waits the rest", {kNone, 30, false, false, true}, {12, 12, 0, 8}, false, 18},
    {"from the start: nothing within it", {kNone, 30, false, false, true}, {30, 30, 0, 8}, true, 0},
};

}  // namespace

TEST(ReadDeadline, EachRuleEndsOrWaitsAsItSays) {
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    const ReadStep step = ReadDeadline_Next(c.deadline, c.progress);
    EXPECT_EQ(step.done, c.done);
    if (!c.done) {
      EXPECT_EQ(step.waitMs, c.waitMs);
    }
  }
}

// FT_Read's read timeout counts from the start of the call; 0 waits for the count without end.
TEST(ReadDeadline, TheReadTimeoutIsATotalLimitAndZeroIsNone) {
  const ReadDeadline timed = ReadDeadline_ForTimeout(500);
  EXPECT_EQ(timed.totalMs, 500u);
  EXPECT_EQ(timed.intervalMs, kNone);
  EXPECT_FALSE(timed.atOnce);
  EXPECT_FALSE(timed.firstBytesEnd);
  EXPECT_EQ(ReadDeadline_ForTimeout(0).totalMs, kNone);
  EXPECT_FALSE(ReadDeadline_Next(ReadDeadline_ForTimeout(0), {3600000, 0, 0, 1}).done);
}

// The inter-byte rule: no new bytes for the timeout, from the start or the last bytes; 0 looks
// once.
TEST(ReadDeadline, TheInterByteTimeoutCountsFromTheStartOrTheLastBytes) {
  const ReadDeadline timed = ReadDeadline_ForInterByteTimeout(40);
  EXPECT_EQ(ReadDeadline_Next(timed, {30, 30, 0, 8}).waitMs, 10u);
  EXPECT_FALSE(ReadDeadline_Next(timed, {100, 39, 4, 8}).done);
  EXPECT_TRUE(ReadDeadline_Next(timed, {100, 40, 4, 8}).done);
  EXPECT_TRUE(ReadDeadline_Next(ReadDeadline_ForInterByteTimeout(0), {0, 0, 0, 8}).done);
}
