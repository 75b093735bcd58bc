// SPDX-License-Identifier: MIT
// The live header set: what is added is found, through the growth of its table; what is not
// added, and everything after a clear, is not.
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
    if (i % 3 != 0) LiveHeaders_Insert(&headers[i]);  // every third one is left out
  }
  LiveHeaders_Insert(&headers[1]);  // a second add of the same header
  LiveHeaders_Insert(nullptr);
  for (size_t i = 0; i < headers.size(); ++i) EXPECT_EQ(LiveHeaders_Contains(&headers[i]), i % 3 != 0) << i;
  EXPECT_FALSE(LiveHeaders_Contains(&stranger));
  EXPECT_FALSE(LiveHeaders_Contains(nullptr));

  LiveHeaders_Clear();
  for (const ObjectHeader& header : headers) EXPECT_FALSE(LiveHeaders_Contains(&header));
  LiveHeaders_Insert(&headers[0]);
  EXPECT_TRUE(LiveHeaders_Contains(&headers[0]));
  EXPECT_FALSE(LiveHeaders_Contains(&headers[1]));
}

}  // namespace
