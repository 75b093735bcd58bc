// SPDX-License-Identifier: MIT
// The live header set: what is added is found, through the growth of its table; what is not
// added, and everything after a clear, is not; each step's own work runs under the set's mutex.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/access.h"
#include "management/live_headers.h"

namespace {

TEST(LiveHeaders, FindsWhatWasAddedUntilItIsCleared) {
  // More headers than the first table holds, so that lookups also go through grown tables.
  std::vector<ObjectHeader> headers(300);
  ObjectHeader stranger{};
  for (size_t i = 0; i < headers.size(); ++i) {
    const bool add = i % 3 != 0;  // every third one is refused by its step
    LiveHeaders_Add(&headers[i], [add] { return add; });
  }
  LiveHeaders_Add(&headers[1], [] { return true; });  // a second add of the same header
  LiveHeaders_Add(nullptr, [] { return true; });
  for (size_t i = 0; i < headers.size(); ++i) EXPECT_EQ(LiveHeaders_Contains(&headers[i]), i % 3 != 0) << i;
  EXPECT_FALSE(LiveHeaders_Contains(&stranger));
  EXPECT_FALSE(LiveHeaders_Contains(nullptr));

  bool ranStep = false;
  LiveHeaders_Clear([&] { ranStep = true; });
  EXPECT_TRUE(ranStep);
  for (const ObjectHeader& header : headers) EXPECT_FALSE(LiveHeaders_Contains(&header));
  LiveHeaders_Add(&headers[0], [] { return true; });
  EXPECT_TRUE(LiveHeaders_Contains(&headers[0]));
  EXPECT_FALSE(LiveHeaders_Contains(&headers[1]));
}

}  // namespace
