// SPDX-License-Identifier: MIT
#include "support/exports_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

// Wraps the library's FT_ calls for the tests, recording an unexpected status through EXPECT and
// still returning a value. UseProfile has to run before the first library call, because the
// environment is read once per process. OpenNewDevice then plugs a device in, lists it and opens
// it by serial number. The remaining helpers work on that handle, or on the bus id to see what
// reached the device.
const char* NameOf(Profile profile) { return profile == Profile::Full ? "full" : "classic"; }

void SetProfileVariable(const char* value) {
#if defined(_WIN32)
  // The library reads the system's environment: its C runtime may not be the host's.
  EXPECT_TRUE(SetEnvironmentVariableA("MIRELUSB_D2XX", value) || value == nullptr);
#else
  EXPECT_EQ(value != nullptr ? setenv("MIRELUSB_D2XX", value, 1) : unsetenv("MIRELUSB_D2XX"), 0);
#endif
}

void UseProfile(Profile profile) { SetProfileVariable(NameOf(profile)); }

DWORD ExportsTest::CreateList() {
  // Starts at a value no real count has, so a call that reports FT_OK without writing it stands
  // out.
  DWORD count = 0xFFFFFFFF;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  Settle();
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  return count;
}

std::vector<FT_DEVICE_LIST_INFO_NODE> ExportsTest::ListAll() {
  DWORD count = 0;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  // Holds at least one element so that data() is real storage even with no device; the resize
  // below then gives an empty list.
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(std::max<DWORD>(count, 1));
  EXPECT_EQ(FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
  nodes.resize(count);
  return nodes;
}

FT_HANDLE ExportsTest::Open(const char* serial) {
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK) << serial;
  EXPECT_NE(handle, nullptr) << serial;
  return handle;
}

FT_HANDLE ExportsTest::OpenNewDevice(const char* serial, int* id, bool listed) {
  *id = AddDevice(serial);
  CreateList();
  if (listed) ListAll();
  return Open(serial);
}

std::vector<uint8_t> DeviceReceived(int id, size_t count) {
  std::vector<uint8_t> all(count);
  size_t got = 0;
  // Counts consecutive empty polls only: 200 of them at 5 ms make the second of silence, and any
  // byte that arrives starts the count again.
  for (int idle = 0; got < count && idle < 200;) {
    const uint32_t took = MirelSim_Received(id, all.data() + got, static_cast<uint32_t>(count - got));
    got += took;
    idle = took == 0 ? idle + 1 : 0;
    if (took == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  all.resize(got);
  return all;
}

DWORD Queued(FT_HANDLE handle) {
  DWORD queued = 0xFFFFFFFF;
  EXPECT_EQ(FT_GetQueueStatus(handle, &queued), FT_OK);
  return queued;
}

ULONG ModemStatus(FT_HANDLE handle) {
  ULONG status = 0xFFFFFFFF;
  EXPECT_EQ(FT_GetModemStatus(handle, &status), FT_OK);
  return status;
}

std::vector<uint8_t> ReadBytes(FT_HANDLE handle, DWORD wanted) {
  std::vector<uint8_t> bytes(wanted ? wanted : 1);
  DWORD got = 0xFFFFFFFF;
  EXPECT_EQ(FT_Read(handle, bytes.data(), wanted, &got), FT_OK);
  // A count above wanted, such as an untouched 0xFFFFFFFF, gives an empty result instead of bytes
  // that were not read.
  bytes.resize(got <= wanted ? got : 0);
  return bytes;
}
