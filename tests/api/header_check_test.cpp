#include <gtest/gtest.h>

#include <cstddef>

#include "header_c_check.h"

// The device-list node has the published layout; its handle follows the 96 bytes of fields.
TEST(PublicHeaders, DeviceListNodeHasThePublishedLayout) {
  EXPECT_EQ(4u, sizeof(DWORD));
  EXPECT_EQ(4u, sizeof(ULONG));
  EXPECT_EQ(4u, sizeof(FT_STATUS));
  EXPECT_EQ(16u, offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber));
  EXPECT_EQ(32u, offsetof(FT_DEVICE_LIST_INFO_NODE, Description));
  EXPECT_EQ(96u, offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle));
  EXPECT_EQ(96u + sizeof(FT_HANDLE), sizeof(FT_DEVICE_LIST_INFO_NODE));
}

TEST(PublicHeaders, CLaysOutTheRecordsLikeCxx) {
  const MirelCLayout c = MirelHeaderCheck_Layout();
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
  EXPECT_EQ(0u, calls.versionStatus);
  EXPECT_EQ(0x00010603u, calls.version);
  EXPECT_EQ(1u, calls.setDtrStatus);
  EXPECT_EQ(18u, calls.clearRegisterStatus);
  EXPECT_TRUE(calls.createFileGaveNull);
}
