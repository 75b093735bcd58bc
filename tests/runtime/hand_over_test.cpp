// SPDX-License-Identifier: MIT
// HandOverUntil: stops looking at the first look that finds the work done, and gives up (false)
// once its limit has passed. Only the look before the yield and the one after the first yield are
// sure to come: a loaded machine may take the whole limit from one yield.
#include <gtest/gtest.h>

#include <chrono>

#include "runtime/hand_over.h"

namespace {

TEST(HandOverTest, EndsAtTheFirstLookThatFindsItDoneOrWhenTheLimitHasPassed) {
  struct Case {
    int doneAtLook;  // the look that finds the work done; 0: never
    bool held;
  };
  for (const Case c : {Case{1, true}, Case{2, true}, Case{0, false}}) {
    SCOPED_TRACE(c.doneAtLook);
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool held = HandOverUntil([&] { return ++looks == c.doneAtLook; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(held, c.held);
    if (c.held) {
      EXPECT_EQ(looks, c.doneAtLook);
    } else {
      EXPECT_GT(looks, 1);
      EXPECT_GE(waited, kHandOverLimit);
    }
  }
}

}  // namespace
