// SPDX-License-Identifier: MIT
// The device list and opening in the full profile: what a node tells of a device, the listing
// and detail calls, opening by index, serial number, description and location, and the statuses
// of opening a device that is not there or already open.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

constexpr DWORD kId = 0x04038C70;  // vendor id << 16 | product id
constexpr DWORD kType232R = FT_DEVICE_232R;  // the simulated device's release number is 0x0600

}  // namespace

using Nodes = std::vector<FT_DEVICE_LIST_INFO_NODE>;

// The index of the node with this serial number (the list's order is the platform's).
size_t IndexOf(const Nodes& nodes, const char* serial) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (std::strcmp(nodes[i].SerialNumber, serial) == 0) return i;
  }
  ADD_FAILURE() << serial << " is not listed";
  return 0;
}

class DeviceListFull : public ExportsTest {
 protected:
  // Two devices, LISTB with a product string, both listed.
  void SetUp() override {
    first_ = AddDevice("LISTA");
    second_ = AddDevice("LISTB");
    ASSERT_EQ(MirelSim_SetProduct(second_, "Mirel Serial Cable"), 0);
    ASSERT_EQ(CreateList(), 2u);
    nodes_ = ListAll();
    ASSERT_EQ(nodes_.size(), 2u);
    a_ = IndexOf(nodes_, "LISTA");
    b_ = IndexOf(nodes_, "LISTB");
  }

 public:  // the open cases below reach them through the fixture
  int first_ = 0;
  int second_ = 0;
  Nodes nodes_;
  size_t a_ = 0;  // the index of LISTA in the list
  size_t b_ = 0;  // of LISTB
};

// The devices present at set-up are counted by the very first call: it waits for their port cycle.
TEST(DeviceListFirstCall, CountsTheDevicesPresentAtSetUp) {
  ASSERT_GT(simdevices::Add("EARLY1"), 0);
  ASSERT_GT(simdevices::Add("EARLY2"), 0);
  DWORD count = 0;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 2u);
}

TEST_F(DeviceListFull, NodesDescribeTheDevices) {
  const char* descriptions[] = {"", "Mirel Serial Cable"};
  const size_t indexes[] = {a_, b_};
  for (size_t i = 0; i < 2; ++i) {
    const FT_DEVICE_LIST_INFO_NODE& node = nodes_[indexes[i]];
    SCOPED_TRACE(node.SerialNumber);
    EXPECT_EQ(node.Flags, 0u);
    EXPECT_EQ(node.Type, kType232R);
    EXPECT_EQ(node.ID, kId);
    EXPECT_NE(node.LocId, 0u);
    EXPECT_STREQ(node.Description, descriptions[i]);
    EXPECT_EQ(node.ftHandle, nullptr);
  }
  EXPECT_NE(nodes_[a_].LocId, nodes_[b_].LocId);
  // While the host holds the device open, its node says so and carries its handle.
  FT_HANDLE handle = Open("LISTB");
  Nodes nodes = ListAll();
  EXPECT_EQ(nodes[b_].Flags, static_cast<ULONG>(FT_FLAGS_OPENED));
  EXPECT_EQ(nodes[b_].ftHandle, handle);
  EXPECT_EQ(nodes[a_].Flags, 0u);
  ASSERT_EQ(FT_Close(handle), FT_OK);
  nodes = ListAll();
  EXPECT_EQ(nodes[b_].Flags, 0u);
  EXPECT_EQ(nodes[b_].ftHandle, nullptr);
}

// On the simulated bus the location is the device's id.
class DeviceListFullSimulatedBusOnly : public DeviceListFull {};
TEST_F(DeviceListFullSimulatedBusOnly, LocationIsTheDeviceId) {
  EXPECT_EQ(nodes_[a_].LocId, static_cast<DWORD>(first_));
  EXPECT_EQ(nodes_[b_].LocId, static_cast<DWORD>(second_));
}

TEST_F(DeviceListFull, DetailAndInfoAgreeWithTheNode) {
  DWORD flags = 9, type = 9, id = 9, location = 9;
  char serial[16] = "x";
  char description[64] = "x";
  FT_HANDLE handle = &flags;
  ASSERT_EQ(FT_GetDeviceInfoDetail(static_cast<DWORD>(b_), &flags, &type, &id, &location, serial, description,
                                   &handle),
            FT_OK);
  EXPECT_EQ(flags, nodes_[b_].Flags);
  EXPECT_EQ(type, nodes_[b_].Type);
  EXPECT_EQ(id, nodes_[b_].ID);
  EXPECT_EQ(location, nodes_[b_].LocId);
  EXPECT_STREQ(serial, "LISTB");
  EXPECT_STREQ(description, "Mirel Serial Cable");
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(FT_GetDeviceInfoDetail(2, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            FT_DEVICE_NOT_FOUND);

  FT_HANDLE open = Open("LISTB");
  FT_DEVICE device = 99;
  DWORD deviceId = 0;
  std::memset(serial, 'x', sizeof serial);
  std::memset(description, 'x', sizeof description);
  ASSERT_EQ(FT_GetDeviceInfo(open, &device, &deviceId, serial, description, nullptr), FT_OK);
  EXPECT_EQ(device, kType232R);
  EXPECT_EQ(deviceId, kId);
  EXPECT_STREQ(serial, "LISTB");
  EXPECT_STREQ(description, "Mirel Serial Cable");
}

TEST_F(DeviceListFull, ListDevicesInEachMode) {
  DWORD count = 0;
  ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 2u);

  char text[64] = {};
  const PVOID indexB = reinterpret_cast<PVOID>(static_cast<uintptr_t>(b_));
  ASSERT_EQ(FT_ListDevices(indexB, text, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
  EXPECT_STREQ(text, "LISTB");
  ASSERT_EQ(FT_ListDevices(indexB, text, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
  EXPECT_STREQ(text, "Mirel Serial Cable");
  DWORD location = 0;
  ASSERT_EQ(FT_ListDevices(indexB, &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION), FT_OK);
  EXPECT_EQ(location, nodes_[b_].LocId);
  EXPECT_EQ(FT_ListDevices(reinterpret_cast<PVOID>(uintptr_t{2}), text, FT_LIST_BY_INDEX), FT_DEVICE_NOT_FOUND);

  // Every serial number into the host's buffers; the pointer list may end early with a null.
  char first[64] = {}, second[64] = {};
  char* buffers[] = {first, second, nullptr};
  count = 0;
  ASSERT_EQ(FT_ListDevices(buffers, &count, FT_LIST_ALL | FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(first, nodes_[0].SerialNumber);
  EXPECT_STREQ(second, nodes_[1].SerialNumber);
  char* one[] = {first, nullptr};
  std::strcpy(second, "kept");
  ASSERT_EQ(FT_ListDevices(one, &count, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION), FT_OK);
  EXPECT_STREQ(first, nodes_[0].Description);
  EXPECT_STREQ(second, "kept");
  DWORD locations[2] = {};
  ASSERT_EQ(FT_ListDevices(locations, &count, FT_LIST_ALL | FT_OPEN_BY_LOCATION), FT_OK);
  EXPECT_EQ(locations[a_], nodes_[a_].LocId);
  EXPECT_EQ(locations[b_], nodes_[b_].LocId);

  struct Refused {
    PVOID arg1;
    PVOID arg2;
    DWORD flags;
  };
  const Refused refused[] = {{nullptr, nullptr, FT_LIST_NUMBER_ONLY},
                             {nullptr, nullptr, FT_LIST_BY_INDEX},
                             {buffers, nullptr, FT_LIST_ALL},
                             {&count, nullptr, FT_LIST_NUMBER_ONLY | FT_LIST_ALL},
                             {&count, nullptr, 0},
                             {buffers, &count, FT_LIST_ALL | 8}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.flags);
    EXPECT_EQ(FT_ListDevices(r.arg1, r.arg2, r.flags), FT_INVALID_PARAMETER);
  }
}

TEST_F(DeviceListFull, OpensByEachKey) {
  struct OpenCase {
    const char* name;
    FT_STATUS (*open)(FT_HANDLE*, const DeviceListFull& list);
    const char* opens;  // the serial number of the device it opens; none: it opens nothing
    FT_STATUS status;
  };
  const OpenCase cases[] = {
      {"index of LISTB", [](FT_HANDLE* h, const DeviceListFull& l) { return FT_Open(static_cast<int>(l.b_), h); },
       "LISTB", FT_OK},
      {"index 2", [](FT_HANDLE* h, const DeviceListFull&) { return FT_Open(2, h); }, nullptr, FT_DEVICE_NOT_FOUND},
      {"index -1", [](FT_HANDLE* h, const DeviceListFull&) { return FT_Open(-1, h); }, nullptr, FT_DEVICE_NOT_FOUND},
      {"serial", [](FT_HANDLE* h, const DeviceListFull&) {
         return FT_OpenEx(const_cast<char*>("LISTA"), FT_OPEN_BY_SERIAL_NUMBER, h);
       }, "LISTA", FT_OK},
      {"unknown serial", [](FT_HANDLE* h, const DeviceListFull&) {
         return FT_OpenEx(const_cast<char*>("lista"), FT_OPEN_BY_SERIAL_NUMBER, h);
       }, nullptr, FT_DEVICE_NOT_FOUND},
      {"description", [](FT_HANDLE* h, const DeviceListFull&) {
         return FT_OpenEx(const_cast<char*>("Mirel Serial Cable"), FT_OPEN_BY_DESCRIPTION, h);
       }, "LISTB", FT_OK},
      {"unknown description", [](FT_HANDLE* h, const DeviceListFull&) {
         return FT_OpenEx(const_cast<char*>("Mirel"), FT_OPEN_BY_DESCRIPTION, h);
       }, nullptr, FT_DEVICE_NOT_FOUND},
      {"location", [](FT_HANDLE* h, const DeviceListFull& l) {
         return FT_OpenEx(reinterpret_cast<PVOID>(static_cast<uintptr_t>(l.nodes_[l.a_].LocId)), FT_OPEN_BY_LOCATION, h);
       }, "LISTA", FT_OK},
      {"unknown location", [](FT_HANDLE* h, const DeviceListFull&) {
         return FT_OpenEx(reinterpret_cast<PVOID>(uintptr_t{0xFFFF}), FT_OPEN_BY_LOCATION, h);
       }, nullptr, FT_DEVICE_NOT_FOUND},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FT_HANDLE handle = &handle;
    EXPECT_EQ(c.open(&handle, *this), c.status);
    if (c.opens == nullptr) {
      EXPECT_EQ(handle, nullptr);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    const Nodes open = ListAll();
    EXPECT_EQ(open[IndexOf(open, c.opens)].ftHandle, handle);
    // A second open of the same device is refused while it is open.
    FT_HANDLE again = &again;
    EXPECT_EQ(c.open(&again, *this), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE) << "closed already";
  }
}

// The type from the device descriptor's release number.
TEST(DeviceListTypes, FromTheReleaseNumber) {
  struct TypeCase {
    uint16_t release;
    DWORD type;
  };
  const TypeCase cases[] = {{0x0200, FT_DEVICE_AM},    {0x0400, FT_DEVICE_BM},    {0x0500, FT_DEVICE_2232C},
                            {0x0600, FT_DEVICE_232R},  {0x0700, FT_DEVICE_2232H}, {0x0800, FT_DEVICE_4232H},
                            {0x0900, FT_DEVICE_232H},  {0x1000, FT_DEVICE_X_SERIES}, {0x0601, FT_DEVICE_UNKNOWN}};
  for (const TypeCase& c : cases) {
    const std::string serial = "TYPE" + std::to_string(c.release);
    const int id = simdevices::Add(serial.c_str());
    ASSERT_GT(id, 0);
    const uint8_t descriptor[18] = {18, 1, 0x00, 0x02, 0, 0, 0, 8, 0x03, 0x04, 0x70, 0x8C,
                                    static_cast<uint8_t>(c.release & 0xFF), static_cast<uint8_t>(c.release >> 8),
                                    0, 0, 3, 1};
    ASSERT_EQ(MirelSim_SetDescriptor(id, 1, 0, descriptor, sizeof descriptor), 0);
  }
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  ASSERT_EQ(count, std::size(cases));
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
  ASSERT_EQ(FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.release);
    const std::string serial = "TYPE" + std::to_string(c.release);
    bool found = false;
    for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) {
      if (serial != node.SerialNumber) continue;
      found = true;
      EXPECT_EQ(node.Type, c.type);
    }
    EXPECT_TRUE(found);
  }
}

// Listing again finds what is there and disturbs no device: an open one stays open.
TEST_F(DeviceListFull, RescanKeepsTheDevicesAsTheyAre) {
  FT_HANDLE handle = Open("LISTA");
  ASSERT_EQ(FT_Rescan(), FT_OK);
  Settle();
  const std::vector<FT_DEVICE_LIST_INFO_NODE> nodes = ListAll();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[IndexOf(nodes, "LISTA")].ftHandle, handle);
  EXPECT_EQ(FT_SetDtr(handle), FT_OK);
}

// Of eight threads opening one device at once, exactly one gets it.
TEST_F(DeviceListFull, OneOfEightConcurrentOpensWins) {
  std::atomic<int> opened{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      FT_HANDLE handle = nullptr;
      const FT_STATUS status = FT_OpenEx(const_cast<char*>("LISTA"), FT_OPEN_BY_SERIAL_NUMBER, &handle);
      if (status == FT_OK) ++opened;
      if (status == FT_DEVICE_NOT_OPENED) ++refused;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(opened.load(), 1);
  EXPECT_EQ(refused.load(), 7);
}

// A device opened straight by a serial number the host stored, without any listing, works at once.
TEST(OpenWithoutListing, TheHandleWorksAtOnce) {
  const int id = simdevices::Add("STORED");
  ASSERT_GT(id, 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_OpenEx(const_cast<char*>("STORED"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, 9600), FT_OK);
  EXPECT_EQ(FT_SetTimeouts(handle, 500, 500), FT_OK);
  char message[] = "stored";
  DWORD sent = 0;
  ASSERT_EQ(FT_Write(handle, message, 6, &sent), FT_OK);
  EXPECT_EQ(sent, 6u);
  const std::vector<uint8_t> back = ReadBytes(handle, 6);
  EXPECT_EQ(std::string(back.begin(), back.end()), "stored");
  EXPECT_EQ(FT_Close(handle), FT_OK);
}
