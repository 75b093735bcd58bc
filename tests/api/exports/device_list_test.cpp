// SPDX-License-Identifier: MIT
// The device list: counting and listing the ready devices, the nodes' contents in each profile,
// the registrations that decide which devices are served, and in the full profile the listing
// and detail calls and opening by index, serial number, description and location.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

constexpr unsigned char kUntouched = 0xA5;

bool AllBytesAre(const void* data, size_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

std::string SerialOf(const FT_DEVICE_LIST_INFO_NODE& node) {
  return std::string(node.SerialNumber, strnlen(node.SerialNumber, sizeof node.SerialNumber));
}

constexpr DWORD kId = 0x04038C70;  // vendor id << 16 | product id
constexpr DWORD kType232R = FT_DEVICE_232R;  // the simulated device's release number is 0x0600

using Nodes = std::vector<FT_DEVICE_LIST_INFO_NODE>;

// The index of the node with this serial number (the list's order is the platform's).
size_t IndexOf(const Nodes& nodes, const char* serial) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (std::strcmp(nodes[i].SerialNumber, serial) == 0) return i;
  }
  ADD_FAILURE() << serial << " is not listed";
  return 0;
}

}  // namespace

class DeviceList : public ClassicProfileTest {};
class DeviceListSimulatedBusOnly : public ClassicProfileTest {};
// The cases whose behaviour the two profiles share.
class DeviceListEachProfile : public EachProfileTest {};
MIREL_IN_EACH_PROFILE(DeviceListEachProfile);

TEST_F(DeviceList, NodesDescribeTheReadyDevices) {
  AddDevice("LIST-A");
  AddDevice("LIST-B");
  ASSERT_EQ(CreateList(), 2u);
  const std::vector<FT_DEVICE_LIST_INFO_NODE> nodes = ListAll();
  ASSERT_EQ(nodes.size(), 2u);
  std::set<std::string> serials;
  for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) {
    SCOPED_TRACE(SerialOf(node));
    serials.insert(SerialOf(node));
    EXPECT_EQ(node.Flags, 1u) << "a ready device holds its device handle";
    EXPECT_EQ(node.Type, 0u);
    EXPECT_EQ(node.ID, 0u);
    EXPECT_EQ(node.LocId, 0u);
    EXPECT_TRUE(AllBytesAre(node.SerialNumber + SerialOf(node).size(), sizeof node.SerialNumber - SerialOf(node).size(), 0));
    EXPECT_TRUE(AllBytesAre(node.Description, sizeof node.Description, 0));
    ASSERT_NE(node.ftHandle, nullptr);
    EXPECT_NE(node.ftHandle, Open(SerialOf(node).c_str())) << "ftHandle is the record, not the handle";
  }
  EXPECT_EQ(serials, (std::set<std::string>{"LIST-A", "LIST-B"}));
  EXPECT_NE(nodes[0].ftHandle, nodes[1].ftHandle);
}

// The caller names how many nodes it wants, at most as many as are listed. The first node is
// cleared whatever happens; the nodes after the wanted ones, and the count, stay as they were.
TEST_P(DeviceListEachProfile, CountNamesTheNodesWanted) {
  AddDevice("COUNT-A");
  AddDevice("COUNT-B");
  ASSERT_EQ(CreateList(), 2u);
  struct Case {
    DWORD wanted;
    FT_STATUS status;
    size_t filled;
  };
  const Case cases[] = {{0, FT_OK, 0}, {1, FT_OK, 1}, {2, FT_OK, 2}, {3, FT_INVALID_PARAMETER, 0}, {100, FT_INVALID_PARAMETER, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    FT_DEVICE_LIST_INFO_NODE nodes[3];
    std::memset(nodes, kUntouched, sizeof nodes);
    DWORD count = c.wanted;
    EXPECT_EQ(FT_GetDeviceInfoList(nodes, &count), c.status);
    EXPECT_EQ(count, c.wanted);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      if (i < c.filled) {
        EXPECT_NE(nodes[i].SerialNumber[0], '\0');
        // The classic node's flags say the device holds its handle, the full one's that it is not open.
        EXPECT_EQ(nodes[i].Flags, Full() ? 0u : 1u);
        EXPECT_EQ(nodes[i].ftHandle == nullptr, Full());
      } else if (i == 0) {
        EXPECT_TRUE(AllBytesAre(&nodes[0], sizeof nodes[0], 0));
      } else {
        EXPECT_TRUE(AllBytesAre(&nodes[i], sizeof nodes[i], kUntouched));
      }
    }
  }
  EXPECT_EQ(FT_GetDeviceInfoList(nullptr, nullptr), FT_INVALID_PARAMETER);
}

// While devices come and go, every node of a listing that succeeds describes a device that was
// listed: none keeps the caller's bytes, whatever the list did between the count and the fill;
// in the full profile each node tells what the device's node told before the storm (a device
// that came back is in the same place).
TEST_P(DeviceListEachProfile, NodesAreWholeWhileDevicesComeAndGo) {
  const std::set<std::string> serials = {"STEADY", "STORM-A", "STORM-B", "STORM-C"};
  std::vector<int> stormed;
  for (const std::string& serial : serials) {
    const int id = AddDevice(serial.c_str());
    if (serial != "STEADY") stormed.push_back(id);
  }
  ASSERT_EQ(CreateList(), serials.size());
  std::map<std::string, FT_DEVICE_LIST_INFO_NODE> before;
  for (const FT_DEVICE_LIST_INFO_NODE& node : ListAll()) {
    before[SerialOf(node)] = node;
    if (Full()) {
      ASSERT_NE(node.LocId, 0u) << "every backend places a device: " << SerialOf(node);
    }
  }
  ASSERT_EQ(before.size(), serials.size());
  // The storm goes on until the host has listed often enough.
  std::atomic<bool> listingOver{false};
  // The storm keeps pace with the listings (a cycle for every four) and with the detection thread
  // (the bus settles after every few cycles). Otherwise a slow build piles up more plug events
  // than the detection thread works off before the bus settles at the end, and behind usbfs the
  // emulation's event socket fills up (umockdev then aborts the program). A batch's uevents (two
  // a cycle) stay within the ten datagrams that a local socket queues by default
  // (net.unix.max_dgram_qlen), so that a detection thread slowed by the sanitizers and a loaded
  // machine still finds room.
  constexpr size_t kCyclesPerBatch = 4;
  std::atomic<size_t> listingsStarted{0};
  std::thread storm([&] {
    for (size_t cycle = 0; !listingOver.load(); ++cycle) {
      while (cycle * 4 > listingsStarted.load() && !listingOver.load()) std::this_thread::yield();
      const int id = stormed[cycle % stormed.size()];
      MirelSim_Unplug(id);
      MirelSim_Plug(id);
      if (cycle % kCyclesPerBatch == kCyclesPerBatch - 1) simdevices::Settle();
    }
  });
  int wholeListings = 0;
  // A lambda, so that a failed assertion still ends the storm below.
  auto listOften = [&] {
    for (int listing = 0; listing < 20000; ++listing) {
      listingsStarted = static_cast<size_t>(listing);
      DWORD count = 0;
      ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
      FT_DEVICE_LIST_INFO_NODE nodes[8];
      std::memset(nodes, 0xEE, sizeof nodes);
      if (FT_GetDeviceInfoList(nodes, &count) != FT_OK) continue;  // the list shrank meanwhile
      ++wholeListings;
      for (DWORD i = 0; i < count; ++i) {
        ASSERT_LT(strnlen(nodes[i].SerialNumber, sizeof nodes[i].SerialNumber), sizeof nodes[i].SerialNumber)
            << "node " << i << " of " << count << " has no terminated serial number";
        ASSERT_EQ(serials.count(SerialOf(nodes[i])), 1u) << "node " << i << " of " << count;
        if (!Full()) {
          ASSERT_TRUE(AllBytesAre(nodes[i].Description, sizeof nodes[i].Description, 0));
          ASSERT_EQ(nodes[i].Type | nodes[i].ID | nodes[i].LocId, 0u);
          ASSERT_NE(nodes[i].ftHandle, nullptr);
          continue;
        }
        const FT_DEVICE_LIST_INFO_NODE& was = before[SerialOf(nodes[i])];
        ASSERT_EQ(std::memcmp(nodes[i].Description, was.Description, sizeof was.Description), 0);
        ASSERT_EQ(nodes[i].Type, was.Type);
        ASSERT_EQ(nodes[i].ID, was.ID);
        ASSERT_EQ(nodes[i].LocId, was.LocId) << SerialOf(nodes[i]);
        ASSERT_EQ(nodes[i].Flags, 0u);
        ASSERT_EQ(nodes[i].ftHandle, nullptr);
      }
    }
  };
  listOften();
  listingOver = true;
  storm.join();
  EXPECT_GT(wholeListings, 0);
  Settle();
  EXPECT_EQ(CreateList(), serials.size()) << "every stormed device came back";
}

// A device that arrives while the host's first call sets device handling up is found by the
// set-up's listing, by its arrival, or by both; it is listed once it has come up, as a host that
// keeps asking sees it. The moment of the plug within the set-up differs from run to run: the
// test api_exports_plug_at_start runs this case many times, each in a process of its own.
TEST_F(DeviceList, DevicePluggedWhileTheHostStartsIsListed) {
  std::thread plug([] { AddDevice("AT-START"); });
  DWORD count = 0;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  plug.join();
  EXPECT_TRUE(WaitUntil([&] { return FT_CreateDeviceInfoList(&count) == FT_OK && count == 1; }, 10000))
      << "listed: " << count;
}

// A request that the driver refuses while a device arrives ends that arrival; the next listing
// runs it again, and the device comes up.
TEST_F(DeviceListSimulatedBusOnly, ArrivalEndedByARefusedRequestRunsAgainAtTheNextListing) {
  const std::pair<const char*, uint32_t> refusals[] = {
      {"NO-PORT-CYCLE", DriverCode::CyclePort}, {"NO-ACQUIRE", DriverCode::Acquire}, {"NO-RESET", DriverCode::VendorRequest}};
  std::set<std::string> serials;
  for (const auto& [serial, code] : refusals) {
    // The port cycle is asked for at the matching of each of the two default pairs.
    ASSERT_EQ(MirelSim_FailIoctl(AddDevice(serial), code, code == DriverCode::CyclePort ? 2 : 1), 0);
    serials.insert(serial);
  }
  CreateList();  // the second listing runs the arrivals that the refusals ended again
  ASSERT_EQ(CreateList(), serials.size());
  std::set<std::string> listed;
  for (const FT_DEVICE_LIST_INFO_NODE& node : ListAll()) listed.insert(SerialOf(node));
  EXPECT_EQ(listed, serials);
}

// A part of the set-up that fails is reported, and set up again at the next call: the device
// present at the start and the one plugged in meanwhile are both listed in the end.
struct SetUpFailure {
  const char* name;
  void (*fail)();
};

void PrintTo(const SetUpFailure& c, std::ostream* os) { *os << c.name; }

class SetUpFailuresSimulatedBusOnly : public ClassicProfileTest, public ::testing::WithParamInterface<SetUpFailure> {};

TEST_P(SetUpFailuresSimulatedBusOnly, AreReportedAndSetUpAgainAtTheNextCall) {
  AddDevice("PRESENT");
  GetParam().fail();
  DWORD count = 0xFFFFFFFF;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OTHER_ERROR);
  EXPECT_EQ(count, 0u) << "the count is written all the same";
  AddDevice("PLUGGED-LATER");
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(CreateList(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    FirstCall, SetUpFailuresSimulatedBusOnly,
    ::testing::Values(SetUpFailure{"Listing", [] { MirelSim_FailListing(1); }},
                      SetUpFailure{"Subscription", [] { MirelSim_FailSubscribe(1); }}),
    [](const ::testing::TestParamInfo<SetUpFailure>& info) { return std::string(info.param.name); });

// A detection thread that ends is reported once by the next call, which starts a new one: the
// devices plugged in afterwards are listed.
TEST_F(DeviceListSimulatedBusOnly, EndedDetectionThreadIsReportedAndStartedAgain) {
  ASSERT_EQ(CreateList(), 0u);
  MirelSim_StopWatcher();
  DWORD count = 0;
  FT_STATUS status = FT_OK;
  // The thread ends on its own time: the first call after it reports it.
  for (int wait = 0; wait < 10000 && status == FT_OK; ++wait) {
    status = FT_CreateDeviceInfoList(&count);
    if (status == FT_OK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(status, FT_OTHER_ERROR);
  AddDevice("AFTER-THE-END");
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(CreateList(), 1u);
}

// A serial number of 16 characters or more does not fit the node: it gets the first 15 and a
// NUL. Opening still compares the whole text, so the cut text opens nothing.
TEST_P(DeviceListEachProfile, LongSerialNumbersAreCutInTheNodeOnly) {
  const std::string serials[] = {"FIFTEEN-CHARS-1", "SIXTEEN-CHARS-22", "A-SERIAL-NUMBER-LONGER-THAN-THE-FIELD"};
  for (const std::string& serial : serials) AddDevice(serial.c_str());
  ASSERT_EQ(CreateList(), 3u);
  std::set<std::string> listed;
  for (const FT_DEVICE_LIST_INFO_NODE& node : ListAll()) {
    EXPECT_EQ(node.SerialNumber[15], '\0');
    listed.insert(SerialOf(node));
  }
  EXPECT_EQ(listed, (std::set<std::string>{"FIFTEEN-CHARS-1", "SIXTEEN-CHARS-2", "A-SERIAL-NUMBER"}));
  for (const std::string& serial : serials) {
    SCOPED_TRACE(serial);
    EXPECT_NE(Open(serial.c_str()), nullptr);
    if (serial.size() > 15) {
      FT_HANDLE handle = nullptr;
      EXPECT_EQ(FT_OpenEx(const_cast<char*>(serial.substr(0, 15).c_str()), FT_OPEN_BY_SERIAL_NUMBER, &handle),
                Full() ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR);
      EXPECT_EQ(handle, nullptr);
    }
  }
}

// Which pairs a host registers before the first FT_CreateDeviceInfoList decides whether the
// library adds its two default pairs: with fewer than two of the host's own, both are added.
struct RegistrationCase {
  const char* name;
  std::vector<std::pair<DWORD, DWORD>> hostPairs;  // passed as the host passes them
  std::vector<std::string> served;                 // the serial numbers listed in the end
};

void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.name; }

class Registrations : public ClassicProfileTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(Registrations, DecideWhichDevicesAreListed) {
  AddDevice("DEFAULT-1", 0x0403, 0x8C70);
  AddDevice("DEFAULT-2", 0x25E9, 0x03E8);
  AddDevice("HOST-1", 0x1234, 0x5678);
  AddDevice("HOST-2", 0x1234, 0x5679);
  Settle();  // registering sets device handling up: the devices are there first
  for (const auto& [vid, pid] : GetParam().hostPairs) {
    EXPECT_EQ(MirelUsb_RegisterVIDPID(vid, pid), FT_OK);
    EXPECT_EQ(MirelUsb_RegisterVIDPID(vid, pid), FT_OK) << "a second registration reports FT_OK";
  }
  ASSERT_EQ(CreateList(), GetParam().served.size());
  std::vector<std::string> listed;
  for (const FT_DEVICE_LIST_INFO_NODE& node : ListAll()) listed.push_back(SerialOf(node));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, GetParam().served);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheFirstList, Registrations,
    ::testing::Values(
        RegistrationCase{"None", {}, {"DEFAULT-1", "DEFAULT-2"}},
        // Only the low 16 bits of each id count.
        RegistrationCase{"OneOfTheHost", {{0xABCD1234, 0x00015678}}, {"DEFAULT-1", "DEFAULT-2", "HOST-1"}},
        RegistrationCase{"TwoOfTheHost", {{0x1234, 0x5678}, {0x1234, 0x5679}}, {"HOST-1", "HOST-2"}},
        RegistrationCase{"OneDefaultAndOneOfTheHost", {{0x25E9, 0x03E8}, {0x1234, 0x5679}}, {"DEFAULT-2", "HOST-2"}}),
    [](const ::testing::TestParamInfo<RegistrationCase>& info) { return std::string(info.param.name); });

// Withdrawing a pair takes its devices out of the list, an open one included.
TEST_P(DeviceListEachProfile, UnregisteringAPairUnlistsItsDevices) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("WITHDRAWN", &id);
  AddDevice("STAYS", 0x25E9, 0x03E8);
  ASSERT_EQ(CreateList(), 2u);
  EXPECT_EQ(MirelUsb_UnRegisterVIDPID(0xFFFF0000 | kVid, kPid), FT_OK);
  Settle();
  const std::vector<FT_DEVICE_LIST_INFO_NODE> nodes = ListAll();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(SerialOf(nodes[0]), "STAYS");
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_INVALID_HANDLE) << "the withdrawn device is no longer open";
}

TEST_P(DeviceListEachProfile, ClearRegisterBeforeSetUpIsOtherError) {
  EXPECT_EQ(FT_CreateDeviceInfoList(nullptr), FT_INVALID_PARAMETER);
  EXPECT_EQ(MirelUsb_ClearRegister(), FT_OTHER_ERROR);
  EXPECT_EQ(MirelUsb_UnRegisterVIDPID(kVid, kPid), FT_OTHER_ERROR);
  AddDevice("LATER");
  EXPECT_EQ(CreateList(), 1u) << "nothing was set up on the way";
}

// ClearRegister empties the list and matches every present device again: the devices come back
// through a port cycle. The list still holds each device once, also one that is closed after.
TEST_F(DeviceList, ClearRegisterListsEachDeviceOnceAgain) {
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("CLEARED", &id);
  AddDevice("CLEARED-2");
  ASSERT_EQ(CreateList(), 2u);
  EXPECT_EQ(MirelUsb_ClearRegister(), FT_OK);
  EXPECT_EQ(CreateList(), 2u);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_EQ(CreateList(), 2u);
  EXPECT_EQ(Open("CLEARED"), handle);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_EQ(ListAll().size(), 2u);
}

// ---- The full profile ------------------------------------------------------------------------

class DeviceListFull : public FullProfileTest {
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
using DeviceListFirstCall = FullProfileTest;
TEST_F(DeviceListFirstCall, CountsTheDevicesPresentAtSetUp) {
  ASSERT_GT(simdevices::Add("EARLY1"), 0);
  ASSERT_GT(simdevices::Add("EARLY2"), 0);
  DWORD count = 0;
  EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 2u);
}

// Any first call of the process that reaches the devices sets device handling up and waits for
// the devices found then: opening by serial number or by index, FT_ListDevices, FT_Rescan, and
// the device list find the device that was there before the host started.
struct FirstCallCase {
  const char* name;
  // The first call, then what it found: the serial number of the device it reached.
  FT_STATUS (*call)(std::string* found);
};

const FirstCallCase kFirstCalls[] = {
    {"OpenEx", [](std::string* found) {
       FT_HANDLE handle = nullptr;
       const FT_STATUS status = FT_OpenEx(const_cast<char*>("EARLY"), FT_OPEN_BY_SERIAL_NUMBER, &handle);
       char serial[16] = {};
       if (status == FT_OK && FT_GetDeviceInfo(handle, nullptr, nullptr, serial, nullptr, nullptr) == FT_OK) *found = serial;
       return status;
     }},
    {"Open", [](std::string* found) {
       FT_HANDLE handle = nullptr;
       const FT_STATUS status = FT_Open(0, &handle);
       char serial[16] = {};
       if (status == FT_OK && FT_GetDeviceInfo(handle, nullptr, nullptr, serial, nullptr, nullptr) == FT_OK) *found = serial;
       return status;
     }},
    {"ListDevices", [](std::string* found) {
       char serial[64] = {};
       const FT_STATUS status = FT_ListDevices(reinterpret_cast<PVOID>(0), serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
       *found = serial;
       return status;
     }},
    {"Rescan", [](std::string* found) {
       const FT_STATUS status = FT_Rescan();
       char serial[16] = {};
       if (FT_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, serial, nullptr, nullptr) == FT_OK) *found = serial;
       return status;
     }},
    {"CreateDeviceInfoList", [](std::string* found) {
       DWORD count = 0;
       const FT_STATUS status = FT_CreateDeviceInfoList(&count);
       char serial[16] = {};
       if (count == 1 && FT_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, serial, nullptr, nullptr) == FT_OK) {
         *found = serial;
       }
       return status;
     }},
};

class FirstCall : public FullProfileTest, public ::testing::WithParamInterface<FirstCallCase> {};

TEST_P(FirstCall, FindsTheDevicesPresentAtSetUp) {
  ASSERT_GT(simdevices::Add("EARLY"), 0);
  std::string found;
  EXPECT_EQ(GetParam().call(&found), FT_OK);
  EXPECT_EQ(found, "EARLY");
}

INSTANTIATE_TEST_SUITE_P(Calls, FirstCall, ::testing::ValuesIn(kFirstCalls),
                         [](const ::testing::TestParamInfo<FirstCallCase>& info) { return std::string(info.param.name); });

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

// The location is where the bus put the device: on the simulated bus its id; behind the emulated
// driver the system's location of the port that the driver numbers by the id, on hub 1.
class DeviceListFullSimulatedBusOnly : public DeviceListFull {};
TEST_F(DeviceListFullSimulatedBusOnly, LocationNamesTheDevicesPlace) {
#if defined(MIREL_BEHIND_EMULATED_DRIVER)
  const DWORD hub = 0x100;
#else
  const DWORD hub = 0;
#endif
  EXPECT_EQ(nodes_[a_].LocId, hub | static_cast<DWORD>(first_));
  EXPECT_EQ(nodes_[b_].LocId, hub | static_cast<DWORD>(second_));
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
using DeviceListTypes = FullProfileTest;
TEST_F(DeviceListTypes, FromTheReleaseNumber) {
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
