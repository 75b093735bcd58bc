// SPDX-License-Identifier: MIT
// Splitting device interface paths into their parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/definitions.h"

namespace {

// Splits device interface paths, compares the parts as string vectors and checks how the result is
// owned. Definitions_SplitPath fills a pair of variables, the array and its count, and
// Definitions_FreeParts releases the array and sets them to null and 0. A refused path leaves the
// pair alone and a successful one replaces it, so a pair can be reused without freeing in between.
// The helper shows a null entry as "(none)", so it fails a comparison instead of crashing.
std::vector<std::string> Parts(char** parts, uint32_t count) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < count; ++i) texts.push_back(parts[i] != nullptr ? parts[i] : "(none)");
  return texts;
}

struct SplitCase {
  const char* rest;  // after the prefix
  std::vector<std::string> parts;
};

TEST(DefinitionsSplitPath, SplitsAtEverySeparator) {
  // One separator directly after the prefix is skipped; each later one ends a part, even an empty
  // one. So "#A" gives one part, while "A#" gives "A" and an empty part. There is at least one
  // part, even for an empty rest.
  const SplitCase cases[] = {
      {"USB#VID_0403&PID_8C70#A1B2C3#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
       {"USB", "VID_0403&PID_8C70", "A1B2C3", "{71eb029c-f3b9-4dd0-ab79-4e5f98801074}"}},
      {"#A", {"A"}},
      {"A##B", {"A", "", "B"}},
      {"A#", {"A", ""}},
      {"", {""}},
      {"#", {""}},
      {"no separator", {"no separator"}},
  };
  for (const SplitCase& c : cases) {
    const std::string path = std::string(PathPrefix) + c.rest;
    char** parts = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(Definitions_SplitPath(path.c_str(), &parts, &count), ResultOk) << path;
    EXPECT_EQ(Parts(parts, count), c.parts) << path;
    Definitions_FreeParts(&parts, &count);
    EXPECT_EQ(parts, nullptr);
    EXPECT_EQ(count, 0u);
  }
}

TEST(DefinitionsSplitPath, RefusesBadInputAndLeavesTheVariables) {
  char** parts = nullptr;
  uint32_t count = 0;
  // Two parts are stored first, so that a refusal which cleared or replaced them would show.
  ASSERT_EQ(Definitions_SplitPath("\\\\?\\old#parts", &parts, &count), ResultOk);
  char** const before = parts;
  // The whole prefix is required: the list has paths without it, with its last backslash missing,
  // with a dot for the question mark and with a single leading backslash.
  const char* const refused[] = {nullptr, "", "USB#VID_0403", "\\\\?", "\\\\.\\USB#A", "\\?\\USB"};
  for (const char* path : refused) {
    EXPECT_EQ(Definitions_SplitPath(path, &parts, &count), ResultMissing) << (path ? path : "(none)");
    EXPECT_EQ(parts, before);
    EXPECT_EQ(count, 2u);
  }
  // Both result addresses are required, even for a good path.
  EXPECT_EQ(Definitions_SplitPath("\\\\?\\A", nullptr, &count), ResultMissing);
  EXPECT_EQ(Definitions_SplitPath("\\\\?\\A", &parts, nullptr), ResultMissing);
  EXPECT_EQ(Parts(parts, count), (std::vector<std::string>{"old", "parts"}));

  // A new split replaces (and releases) what the variables held.
  ASSERT_EQ(Definitions_SplitPath("\\\\?\\new", &parts, &count), ResultOk);
  EXPECT_EQ(Parts(parts, count), std::vector<std::string>{"new"});
  Definitions_FreeParts(&parts, &count);
}

TEST(DefinitionsSplitPath, FreePartsIgnoresWhatItCannotRelease) {
  char** parts = nullptr;
  // With no array to release, the count is left as it is and not set to 0.
  uint32_t count = 3;
  Definitions_FreeParts(&parts, &count);
  EXPECT_EQ(count, 3u);
  Definitions_FreeParts(nullptr, &count);
  Definitions_FreeParts(&parts, nullptr);
  EXPECT_STREQ(PathPrefix, "\\\\?\\");
  EXPECT_STREQ(PathSeparator, "#");
}

}  // namespace
