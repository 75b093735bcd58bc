// SPDX-License-Identifier: MIT
// Windows only: narrow text is the ANSI code page, in which a character outside the basic plane
// becomes two bytes, one for each half of its surrogate pair. A cut must not keep one half.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "seam/kernel.h"

TEST(KernelTextOnWindows, ACutNeverKeepsHalfASurrogatePair) {
  const WideChar source[] = u"ab\U0001F600";
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(source), 3, nullptr, 0,
                                nullptr, nullptr),
            3)
      << "the code page gives the lone half a byte of its own";
  char narrow[4];  // room for "ab" and one byte more, which only half of the pair would fit
  EXPECT_EQ(Sys_WideToNarrow(narrow, sizeof narrow, source), 2u);
  EXPECT_EQ(std::string(narrow), "ab");
}
