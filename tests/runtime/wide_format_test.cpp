// SPDX-License-Identifier: MIT
// The bounded wide formatter: conversions, and the capacity rules with their results.
#include <gtest/gtest.h>

#include <string>

#include "runtime/definitions.h"

namespace {

// Windows errors 87 and 122 in HRESULT form: the low 16 bits hold the code, 0x57 and 0x7A.
constexpr uint32_t kInvalidArgument = 0x80070057u;
constexpr uint32_t kInsufficientBuffer = 0x8007007Au;

TEST(DefinitionsFormatWide, Conversions) {
  WideChar out[64];
  struct Formatted {
    std::u16string text;
    uint32_t result;
  };
  // Every call writes into the same buffer, so the text is copied out before the next call
  // overwrites it.
  auto format = [&](auto... arguments) {
    const uint32_t result = Definitions_FormatWide(out, 64, arguments...);
    return Formatted{std::u16string(out), result};
  };
  // The h sizes cut the argument before printing: 70000 - 65536 gives 4464 for %hd, and 300 - 256
  // gives 44 for %hhu. Under %hs the two bytes C3 A9 are read as UTF-8 and become one wide
  // character.
  const std::pair<Formatted, std::u16string> lines[] = {
      {format(u"%s failed with error %X: %s", u"a.cpp->Op->7", 0x7Au, u"Text\r\n"),
       u"a.cpp->Op->7 failed with error 7A: Text\r\n"},
      {format(u"%S|%hs", "narrow", "\xC3\xA9"), u"narrow|\u00E9"},
      {format(u"%ls|%ws", u"wide", u"w"), u"wide|w"},
      {format(u"%d %i %u", -42, 7, 4000000000u), u"-42 7 4000000000"},
      {format(u"%x %X %#x %08X", 0xbeefu, 0xbeefu, 255u, 0xABu), u"beef BEEF 0xff 000000AB"},
      {format(u"[%5d|%-5d|%05d|%+d|%.3d]", 42, 42, -42, 5, 7), u"[   42|42   |-0042|+5|007]"},
      {format(u"[%*s|%-4s|%.2s]", 4, u"ab", u"ab", u"abc"), u"[  ab|ab  |ab]"},
      {format(u"%c%c%C%%", u'\u00E9', u'x', 'y'), u"\u00E9xy%"},
      {format(u"%lld %llu %zu %hd %hhu", -5000000000LL, 18446744073709551615ULL, size_t{9}, 70000, 300),
       u"-5000000000 18446744073709551615 9 4464 44"},
      {format(u"%s", static_cast<const WideChar*>(nullptr)), u"(null)"},
      {format(u"%d", 0), u"0"},
  };
  for (const auto& [formatted, expected] : lines) {
    EXPECT_EQ(formatted.result, 0u);
    EXPECT_EQ(formatted.text, expected);
  }
}

struct CapacityCase {
  uint32_t capacity;
  const WideChar* text;
  uint32_t result;
  std::u16string written;
};

// Capacity counts the terminator, so 5 leaves room for four characters, and 1 only for the empty
// text.
TEST(DefinitionsFormatWide, CapacityRules) {
  const CapacityCase cases[] = {
      {5, u"abcd", 0, u"abcd"},                     // exactly capacity - 1 characters
      {5, u"abcde", kInsufficientBuffer, u"abcd"},  // one more: cut and terminated
      {5, u"abcdefghij", kInsufficientBuffer, u"abcd"},
      {1, u"a", kInsufficientBuffer, u""},
      {1, u"", 0, u""},
      {6, u"abc", 0, u"abc"},
  };
  for (const CapacityCase& c : cases) {
    WideChar out[16];
    // The marks reveal an overrun: the buffer has 16 units and the largest capacity tried is 6, so
    // at least ten must keep their mark.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(Definitions_FormatWide(out, c.capacity, u"%s", c.text), c.result) << c.capacity;
    EXPECT_EQ(std::u16string(out), c.written) << c.capacity;
    // Nothing written past the capacity.
    for (uint32_t i = c.capacity; i < 16; ++i) EXPECT_EQ(out[i], u'#') << i;
  }
}

TEST(DefinitionsFormatWide, RefusesBadCapacityAndFormats) {
  WideChar out[8] = {u'#', 0};
  EXPECT_EQ(Definitions_FormatWide(out, 0, u"x"), kInvalidArgument);
  // One above the largest signed 32-bit value, 2147483647.
  EXPECT_EQ(Definitions_FormatWide(out, 0x80000000u, u"x"), kInvalidArgument);
  // Still the mark set at the start: a refused capacity leaves the buffer untouched, without even
  // a terminator.
  EXPECT_EQ(out[0], u'#');
  EXPECT_EQ(Definitions_FormatWide(nullptr, 8, u"x"), kInvalidArgument);
  // A malformed conversion fails like a cut text: terminated where it stopped.
  EXPECT_EQ(Definitions_FormatWide(out, 8, u"ab%q"), kInsufficientBuffer);
  EXPECT_EQ(std::u16string(out), u"ab");
  // Two characters fit easily in eight, so this result comes from the percent sign with nothing
  // after it, not from the length.
  EXPECT_EQ(Definitions_FormatWide(out, 8, u"ab%"), kInsufficientBuffer);
  EXPECT_EQ(std::u16string(out), u"ab");
}

}  // namespace
