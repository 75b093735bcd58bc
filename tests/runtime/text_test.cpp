// SPDX-License-Identifier: MIT
// The text helpers: the three-way compare (also the class check), case and width conversion.
#include <gtest/gtest.h>

#include <string>

#include "runtime/definitions.h"

namespace {

struct CompareCase {
  const char* a;
  const char* b;
  int32_t caseFolding;
  int32_t expected;
};

TEST(DefinitionsCompare, GivesTheDocumentedResults) {
  const CompareCase cases[] = {
      {"List", "List", 0, 0},
      {"VidPid", "VidPidX", 0, -1},   // a prefix is smaller, by exactly 1
      {"VidPidX", "VidPid", 0, 1},
      {"Buffer", "List", 0, 'B' - 'L'},  // the difference of the first differing bytes
      {"List", "VidPid", 0, -10},
      {"usb", "USB", 0, 32},
      {"usb", "USB", 1, 0},
      {"usbA", "USBb", 1, 'A' - 'B'},  // the difference of the folded bytes
      {"abc", "ABD", 1, 'C' - 'D'},
      {nullptr, "List", 0, -1},
      {"List", nullptr, 0, 1},
      {nullptr, nullptr, 1, 0},
      {"", "A", 0, -1},
      {"\xFF", "\x01", 0, 254},  // bytes compare as unsigned
      {"a\xE9", "a\x41", 1, 0xE9 - 0x41},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Definitions_Compare(c.a, c.b, c.caseFolding), c.expected)
        << (c.a ? c.a : "(none)") << " vs " << (c.b ? c.b : "(none)") << " folding " << c.caseFolding;
  }
}

TEST(DefinitionsCompare, SamePointerIsEqualWithoutReading) {
  const char text[] = "List";
  EXPECT_EQ(Definitions_Compare(text, text, 0), 0);
  const char copy[] = "List";
  EXPECT_EQ(Definitions_Compare(text, copy, 0), 0);
}

TEST(DefinitionsText, ToUpperCopies) {
  char* upper = Definitions_ToUpper("usb#Vid_0403&pid_8c70");
  ASSERT_NE(upper, nullptr);
  EXPECT_STREQ(upper, "USB#VID_0403&PID_8C70");
  Definitions_FreeText(upper);
  EXPECT_EQ(Definitions_ToUpper(nullptr), nullptr);
}

TEST(DefinitionsText, WidthConversions) {
  WideChar* wide = Definitions_ToWide("\\\\?\\usb#1");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"\\\\?\\usb#1");
  char* narrow = Definitions_ToNarrow(wide);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "\\\\?\\usb#1");
  Definitions_FreeWide(wide);
  Definitions_FreeText(narrow);

  // One byte per wide unit: a character that needs two bytes cuts the end.
  char* cut = Definitions_ToNarrow(u"ab\u00E9");
  ASSERT_NE(cut, nullptr);
  EXPECT_STREQ(cut, "ab");
  Definitions_FreeText(cut);

  EXPECT_EQ(Definitions_ToWide(nullptr), nullptr);
  EXPECT_EQ(Definitions_ToNarrow(nullptr), nullptr);
  Definitions_FreeText(nullptr);
  Definitions_FreeWide(nullptr);
}

}  // namespace
