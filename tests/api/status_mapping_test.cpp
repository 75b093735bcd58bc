// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "api/status_mapping.h"

TEST(StatusMapping, EachResultGivesItsStatus) {
  struct Case {
    Result result;
    FT_STATUS status;
  };
  const Case cases[] = {
      {ResultOk, FT_OK},
      {ResultWrongClass, FT_INVALID_HANDLE},
      {ResultMissing, FT_INVALID_ARGS},
      {ResultNoRoom, FT_OTHER_ERROR},
      {ResultNoMemory, FT_OTHER_ERROR},
      {ResultCopyFailed, FT_OTHER_ERROR},
      {ResultBadPath, FT_OTHER_ERROR},
      {ResultShortWrite, FT_FAILED_TO_WRITE_DEVICE},
      {ResultNoBytes, FT_IO_ERROR},
      {ResultRefused, FT_INVALID_PARAMETER},
      {ResultDriverFailed, FT_IO_ERROR},
      {ResultNotSetUp, FT_OTHER_ERROR},
      // The codes between the named ones that no operation returns are failures all the same.
      {ResultNoBytes + 1, FT_IO_ERROR},
      {ResultNotSetUp - 1, FT_OTHER_ERROR},
      {ResultNotSetUp + 1, FT_OTHER_ERROR},
      // A second addition to a list is no failure, nor is any code beyond the named ones.
      {ResultAlreadyListed, FT_OK},
      {ResultAlreadyListed + 1, FT_OK},
      {0x7FFFFFFF, FT_OK},
      {0xFFFFFFFF, FT_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.status, MirelUsb_StatusFromResult(c.result)) << "result " << c.result;
}

// The mapping above is written in names; the codes behind them are held here, once, so that a
// renumbered result cannot move a code to another status unseen.
TEST(StatusMapping, ResultsKeepTheirCodes) {
  const std::pair<Result, Result> cases[] = {
      {ResultOk, 0},         {ResultWrongClass, 1},   {ResultMissing, 2},       {ResultNoRoom, 3},
      {ResultNoMemory, 4},   {ResultCopyFailed, 5},   {ResultBadPath, 6},       {ResultShortWrite, 7},
      {ResultNoBytes, 8},    {ResultRefused, 10},     {ResultDriverFailed, 11}, {ResultNotSetUp, 13},
      {ResultAlreadyListed, 15},
  };
  for (const auto& [result, code] : cases) EXPECT_EQ(code, result) << "code " << code;
}

// Every code that an operation can return has a row of its own, so that a new code cannot fall
// silently into FT_OK: the list of codes is the one the enumeration is made from.
TEST(StatusMapping, EveryResultCodeHasItsOwnRow) {
  std::set<Result> rows;
  for (size_t i = 0; i < kStatusRowCount; ++i) {
    EXPECT_TRUE(rows.insert(kStatusRows[i].result).second) << "a second row for result " << kStatusRows[i].result;
    EXPECT_EQ(MirelUsb_StatusFromResult(kStatusRows[i].result), kStatusRows[i].status);
  }
#define MIREL_EXPECT_ROW(name, value) EXPECT_EQ(rows.count(name), 1u) << #name " has no row in the status mapping";
  MIREL_RESULT_CODES(MIREL_EXPECT_ROW)
#undef MIREL_EXPECT_ROW
}
