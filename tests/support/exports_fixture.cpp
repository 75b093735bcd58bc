#include "support/exports_fixture.h"

#include <algorithm>
#include <ostream>

void PrintTo(const MirelSimVendorRequest& r, std::ostream* os) {
  *os << "{request " << int(r.request) << ", value 0x" << std::hex << r.value << ", index 0x" << r.index
      << std::dec << "}";
}

int ExportsTest::AddDevice(const char* serial, uint16_t vid, uint16_t pid) {
  const int id = MirelSim_AddDevice(vid, pid, serial);
  EXPECT_GT(id, 0) << "the bus refused the device";
  return id;
}

void ExportsTest::Settle() { ASSERT_EQ(MirelSim_WaitSettled(10000), 0) << "the bus did not settle"; }

DWORD ExportsTest::CreateList() {
  // Behind a real driver a device is found at set-up only once the system lists it.
  Settle();
  DWORD count = 0xFFFFFFFF;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  Settle();
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  return count;
}

std::vector<FT_DEVICE_LIST_INFO_NODE> ExportsTest::ListAll() {
  DWORD count = 0;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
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

std::vector<MirelSimVendorRequest> ExportsTest::VendorRequests(int id) {
  std::vector<MirelSimVendorRequest> requests(MirelSim_VendorRequests(id, nullptr, 0));
  const uint32_t total = MirelSim_VendorRequests(id, requests.data(), static_cast<uint32_t>(requests.size()));
  requests.resize(std::min<size_t>(requests.size(), total));
  return requests;
}
