// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>

#include "header_c_check.h"

// The device-list node has the published layout; its handle follows the 96 bytes of fields.
TEST(PublicHeaders, DeviceListNodeHasThePublishedLayout) {
  // On 64-bit Linux an unsigned long has 8 bytes; a DWORD defined that way would shift the fields
  // behind it, so the widths are held before the offsets.
  EXPECT_EQ(4u, sizeof(DWORD));
  EXPECT_EQ(4u, sizeof(ULONG));
  EXPECT_EQ(4u, sizeof(FT_STATUS));
  EXPECT_EQ(16u, offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber));
  EXPECT_EQ(32u, offsetof(FT_DEVICE_LIST_INFO_NODE, Description));
  // Description runs from 32 up to the handle, 64 bytes; a longer field would move the handle away
  // from where a built host reads it.
  EXPECT_EQ(96u, offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle));
  // Nothing may follow the handle: with 8-byte pointers the node has 96 + 8 = 104 bytes, which is
  // also the stride of an array of nodes.
  EXPECT_EQ(96u + sizeof(FT_HANDLE), sizeof(FT_DEVICE_LIST_INFO_NODE));
}

// Host programs pass statuses as numbers: every other test names them, so their published
// values are held here, once.
TEST(PublicHeaders, StatusesHaveTheirPublishedValues) {
  struct Case {
    const char* name;
    FT_STATUS status;
    FT_STATUS value;
  };
  const Case cases[] = {
      {"FT_OK", FT_OK, 0},
      {"FT_INVALID_HANDLE", FT_INVALID_HANDLE, 1},
      {"FT_DEVICE_NOT_FOUND", FT_DEVICE_NOT_FOUND, 2},
      {"FT_DEVICE_NOT_OPENED", FT_DEVICE_NOT_OPENED, 3},
      {"FT_IO_ERROR", FT_IO_ERROR, 4},
      {"FT_INSUFFICIENT_RESOURCES", FT_INSUFFICIENT_RESOURCES, 5},
      {"FT_INVALID_PARAMETER", FT_INVALID_PARAMETER, 6},
      {"FT_INVALID_BAUD_RATE", FT_INVALID_BAUD_RATE, 7},
      {"FT_DEVICE_NOT_OPENED_FOR_ERASE", FT_DEVICE_NOT_OPENED_FOR_ERASE, 8},
      {"FT_DEVICE_NOT_OPENED_FOR_WRITE", FT_DEVICE_NOT_OPENED_FOR_WRITE, 9},
      {"FT_FAILED_TO_WRITE_DEVICE", FT_FAILED_TO_WRITE_DEVICE, 10},
      {"FT_EEPROM_READ_FAILED", FT_EEPROM_READ_FAILED, 11},
      {"FT_EEPROM_WRITE_FAILED", FT_EEPROM_WRITE_FAILED, 12},
      {"FT_EEPROM_ERASE_FAILED", FT_EEPROM_ERASE_FAILED, 13},
      {"FT_EEPROM_NOT_PRESENT", FT_EEPROM_NOT_PRESENT, 14},
      {"FT_EEPROM_NOT_PROGRAMMED", FT_EEPROM_NOT_PROGRAMMED, 15},
      {"FT_INVALID_ARGS", FT_INVALID_ARGS, 16},
      {"FT_NOT_SUPPORTED", FT_NOT_SUPPORTED, 17},
      {"FT_OTHER_ERROR", FT_OTHER_ERROR, 18},
      {"FT_DEVICE_LIST_NOT_READY", FT_DEVICE_LIST_NOT_READY, 19},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.status) << c.name;
}

TEST(PublicHeaders, CLaysOutTheRecordsLikeCxx) {
  const MirelCLayout c = MirelHeaderCheck_Layout();
  // Both sides are computed, not literal: a record may change its size, but only alike in C and
  // C++.
  EXPECT_EQ(sizeof(FT_DEVICE_LIST_INFO_NODE), c.node);
  EXPECT_EQ(offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber), c.nodeSerialNumber);
  EXPECT_EQ(offsetof(FT_DEVICE_LIST_INFO_NODE, Description), c.nodeDescription);
  EXPECT_EQ(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle), c.nodeHandle);
  EXPECT_EQ(sizeof(FT_PROGRAM_DATA), c.programData);
  EXPECT_EQ(sizeof(FTCOMSTAT), c.comstat);
  EXPECT_EQ(sizeof(FTDCB), c.dcb);
  EXPECT_EQ(sizeof(FTTIMEOUTS), c.timeouts);
}

TEST(PublicHeaders, CHostCallsTheEntries) {
  const MirelCCalls calls = MirelHeaderCheck_Calls();
  EXPECT_EQ(FT_OK, calls.versionStatus);
  EXPECT_EQ(0x00010603u, calls.version);
  EXPECT_EQ(FT_INVALID_HANDLE, calls.setDtrStatus);
  EXPECT_EQ(FT_OTHER_ERROR, calls.clearRegisterStatus);
  EXPECT_TRUE(calls.createFileGaveInvalidHandleValue);
}
