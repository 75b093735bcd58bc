// SPDX-License-Identifier: MIT
// What the working entries answer before any device handling is set up: argument checks,
// flag checks and handles that name no device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "mirelusb.h"

TEST(WorkingEntries, NullHandleIsInvalid) {
  unsigned char bytes[4] = {1, 2, 3, 4};
  DWORD count = 0;
  const std::pair<const char*, FT_STATUS> results[] = {
      {"FT_Close", FT_Close(nullptr)},
      {"FT_Read", FT_Read(nullptr, bytes, sizeof bytes, &count)},
      {"FT_Write", FT_Write(nullptr, bytes, sizeof bytes, &count)},
      {"FT_SetBaudRate", FT_SetBaudRate(nullptr, 19200)},
      {"FT_SetTimeouts", FT_SetTimeouts(nullptr, 100, 500)},
      {"FT_SetDataCharacteristics", FT_SetDataCharacteristics(nullptr, 8, 0, 2)},
      {"FT_SetFlowControl", FT_SetFlowControl(nullptr, 0x0100, 0x11, 0x13)},
      {"FT_ResetDevice", FT_ResetDevice(nullptr)},
  };
  for (const auto& [name, status] : results) EXPECT_EQ(FT_INVALID_HANDLE, status) << name;
}

TEST(WorkingEntries, CreateDeviceInfoListRefusesNullCount) {
  EXPECT_EQ(FT_INVALID_PARAMETER, FT_CreateDeviceInfoList(nullptr));
}

// The first node is cleared whatever the count; only a count within the listed devices (none
// yet) is accepted, and the count is left as the caller gave it.
TEST(WorkingEntries, GetDeviceInfoListChecksTheCountAndClearsTheFirstNode) {
  EXPECT_EQ(FT_INVALID_PARAMETER, FT_GetDeviceInfoList(nullptr, nullptr));
  struct Case {
    bool withCount;
    DWORD count;
    FT_STATUS expected;
  };
  const Case cases[] = {{false, 0, FT_INVALID_PARAMETER}, {true, 0, FT_OK}, {true, 1, FT_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    FT_DEVICE_LIST_INFO_NODE node;
    std::memset(&node, 0xA5, sizeof node);
    DWORD count = c.count;
    EXPECT_EQ(c.expected, FT_GetDeviceInfoList(&node, c.withCount ? &count : nullptr));
    EXPECT_EQ(c.count, count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&node);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof node, [](unsigned char b) { return b == 0; }));
  }
}

// Refused arguments and flags leave the handle variable alone; accepted flags clear it first.
TEST(WorkingEntries, OpenExChecksArgumentsAndFlags) {
  char serial[] = "MIREL001";
  int previous = 0;
  struct Case {
    void* argument;
    DWORD flags;
    FT_STATUS expected;
    bool handleCleared;
  };
  const Case cases[] = {
      {nullptr, FT_OPEN_BY_SERIAL_NUMBER, FT_INVALID_PARAMETER, false},
      {serial, 0, FT_INVALID_PARAMETER, false},
      {serial, 3, FT_INVALID_PARAMETER, false},
      {serial, 8, FT_INVALID_PARAMETER, false},
      {serial, FT_OPEN_BY_DESCRIPTION, FT_IO_ERROR, true},
      {serial, FT_OPEN_BY_LOCATION, FT_IO_ERROR, true},
      {serial, FT_OPEN_BY_SERIAL_NUMBER, FT_IO_ERROR, true},  // no device is listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FT_HANDLE handle = &previous;
    EXPECT_EQ(c.expected, FT_OpenEx(c.argument, c.flags, &handle));
    EXPECT_EQ(c.handleCleared ? nullptr : &previous, handle);
  }
  EXPECT_EQ(FT_INVALID_PARAMETER, FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, nullptr));
}

TEST(WorkingEntries, ClearRegisterBeforeSetUpIsOtherError) {
  EXPECT_EQ(FT_OTHER_ERROR, MirelUsb_ClearRegister());
}
