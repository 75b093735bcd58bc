#include <gtest/gtest.h>

#include "api/status_mapping.h"

TEST(StatusMapping, EachResultGivesItsStatus) {
  struct Case {
    Result result;
    FT_STATUS status;
  };
  const Case cases[] = {
      {0, 0},   {1, 1},   {2, 16},  {3, 18},  {4, 18},  {5, 18},
      {6, 18},  {7, 10},  {8, 4},   {9, 4},   {10, 6},  {11, 4},
      {12, 18}, {13, 18}, {14, 18}, {15, 0},  {16, 0},  {0x7FFFFFFF, 0},
      {0xFFFFFFFF, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.status, MirelUsb_StatusFromResult(c.result)) << "result " << c.result;
}
