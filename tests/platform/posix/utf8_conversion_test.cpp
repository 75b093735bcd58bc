// SPDX-License-Identifier: MIT
// Narrow text on Linux is UTF-8: surrogate pairs, malformed input, and cuts that never split a
// character.
#include <gtest/gtest.h>

#include <string>

#include "seam/kernel.h"

namespace {

struct ToWideCase {
  const char* narrow;
  size_t capacity;
  std::u16string wide;
};

TEST(Utf8Conversion, NarrowToWide) {
  const ToWideCase cases[] = {
      {"\xC3\xA9t\xC3\xA9", 16, u"\u00E9t\u00E9"},
      {"\xF0\x9D\x84\x9E!", 16, u"\U0001D11E!"},         // a pair of surrogates
      {"a\xF0\x9D\x84\x9E", 3, u"a"},                    // the pair does not fit: not split
      {"a\xFF" "b", 16, u"a\uFFFD" "b"},                 // not UTF-8
      {"\xC0\xAF", 16, u"\uFFFD\uFFFD"},                 // overlong
      {"\xED\xA0\x80", 16, u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
      {"\xE2\x82", 16, u"\uFFFD\uFFFD"},                 // cut at the end
  };
  for (const ToWideCase& c : cases) {
    WideChar out[16];
    const size_t written = Sys_NarrowToWide(out, c.capacity, c.narrow);
    EXPECT_EQ(std::u16string(out), c.wide) << c.narrow;
    EXPECT_EQ(written, c.wide.size()) << c.narrow;
  }
}

struct ToNarrowCase {
  std::u16string wide;
  size_t capacity;
  std::string narrow;
};

TEST(Utf8Conversion, WideToNarrow) {
  const ToNarrowCase cases[] = {
      {u"\u20AC1", 16, "\xE2\x82\xAC" "1"},
      {u"\U0001D11E", 16, "\xF0\x9D\x84\x9E"},
      {u"a\U0001D11E", 4, "a"},                 // four bytes do not fit in three: not split
      {std::u16string(1, u'\xD800') + u"x", 16, "?x"},  // an unpaired high surrogate
      {std::u16string(1, u'\xDC00'), 16, "?"},          // an unpaired low surrogate
  };
  for (const ToNarrowCase& c : cases) {
    char out[16];
    const size_t written = Sys_WideToNarrow(out, c.capacity, c.wide.c_str());
    EXPECT_EQ(std::string(out), c.narrow);
    EXPECT_EQ(written, c.narrow.size());
  }
}

}  // namespace
