// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "declared_entries.h"

// Each entry answers its value both with null arguments (a null handle included) and with
// arguments that point at memory, which it must leave as it was.
TEST(FixedResultEntries, AnswerTheirValueAndTouchNothing) {
  alignas(16) unsigned char memory[1024];
  for (const FixedResultEntry& entry : FixedResultEntries()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.expected, entry.call(nullptr, 0));
    std::memset(memory, 0xA5, sizeof memory);
    EXPECT_EQ(entry.expected, entry.call(memory, 0x5A5A5A5A));
    EXPECT_TRUE(std::all_of(std::begin(memory), std::end(memory),
                            [](unsigned char byte) { return byte == 0xA5; }));
  }
}

TEST(FixedResultEntries, OpenLeavesTheHandleVariableAsItWas) {
  int device = 0;
  FT_HANDLE handle = &device;
  EXPECT_EQ(FT_NOT_SUPPORTED, FT_Open(0, &handle));
  EXPECT_EQ(&device, handle);
}

TEST(LibraryVersion, StoresVersionOrRefusesNullPointer) {
  EXPECT_EQ(FT_INVALID_PARAMETER, FT_GetLibraryVersion(nullptr));
  DWORD version = 0;
  EXPECT_EQ(FT_OK, FT_GetLibraryVersion(&version));
  EXPECT_EQ(67075u, version);
}
