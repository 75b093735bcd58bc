// SPDX-License-Identifier: MIT
// The simulator's control panel (mirelsim.h) on the front it runs on: the simulated bus, devices
// emulated behind usbfs (the _usbfs twin), or the emulated Windows driver (exports_tests.exe; on
// Windows exports_sim_tests.exe has the simulated bus of MirelUsb-sim.dll).
// Each entry answers as the header says there, and the entries that no other suite of every
// front reaches change what the host sees.
#include <cstring>
#include <string>
#include <vector>

#include "support/exports_fixture.h"

namespace {

enum class Front { SimulatedBus, Usbfs, EmulatedDriver };
#if defined(MIREL_BEHIND_EMULATED_DRIVER)
constexpr Front kFront = Front::EmulatedDriver;
#elif defined(MIREL_ON_USBFS)
constexpr Front kFront = Front::Usbfs;
#else
constexpr Front kFront = Front::SimulatedBus;
#endif

constexpr int kUnknownId = 9999;

// Every entry that takes a device id refuses one that no device has, on every front.
TEST(SimControl, AnUnknownIdIsRefusedByEveryEntry) {
  char path[8];
  MirelSimVendorRequest request;
  uint32_t code = 0;
  uint8_t byte = 0;
  const MirelSimPipe pipe = {2, 4096, 64, 0x81};
  const struct {
    const char* entry;
    long long answer;
    long long refusal;
  } cases[] = {
      {"Unplug", MirelSim_Unplug(kUnknownId), -1},
      {"Plug", MirelSim_Plug(kUnknownId), -1},
      {"InterfacePath", MirelSim_InterfacePath(kUnknownId, path, sizeof path), 0},
      {"SetSerial", MirelSim_SetSerial(kUnknownId, "X"), -1},
      {"SetProduct", MirelSim_SetProduct(kUnknownId, "X"), -1},
      {"SetModemStatus", MirelSim_SetModemStatus(kUnknownId, 0x30, 0), -1},
      {"ModemControl", MirelSim_ModemControl(kUnknownId), -1},
      {"SetLoopback", MirelSim_SetLoopback(kUnknownId, 1), -1},
      {"SetSilent", MirelSim_SetSilent(kUnknownId, 1), -1},
      {"Send", MirelSim_Send(kUnknownId, &byte, 1), -1},
      {"Received", MirelSim_Received(kUnknownId, &byte, 1), 0},
      {"VendorRequests", MirelSim_VendorRequests(kUnknownId, &request, 1), 0},
      {"ControlLog", MirelSim_ControlLog(kUnknownId, &code, 1), 0},
      {"DriverTimeout", MirelSim_DriverTimeout(kUnknownId), 0},
      {"Configuration", MirelSim_Configuration(kUnknownId), -1},
      {"SetConfiguration", MirelSim_SetConfiguration(kUnknownId, 1), -1},
      {"IsAcquired", MirelSim_IsAcquired(kUnknownId), -1},
      {"OpenHandles", MirelSim_OpenHandles(kUnknownId), 0},
      {"PendingTransfers", MirelSim_PendingTransfers(kUnknownId, kInPipe), 0},
      {"SetPipes", MirelSim_SetPipes(kUnknownId, &pipe, 1), -1},
      {"SetDescriptor", MirelSim_SetDescriptor(kUnknownId, 3, 3, nullptr, 0), -1},
      {"StallPipe", MirelSim_StallPipe(kUnknownId, kInPipe, 1), -1},
      {"SetWriteLimit", MirelSim_SetWriteLimit(kUnknownId, 64), -1},
      {"SetPacing", MirelSim_SetPacing(kUnknownId, 1), -1},
      {"FailIoctl", MirelSim_FailIoctl(kUnknownId, DriverCode::VendorRequest, 1), -1},
      {"FailTransfer", MirelSim_FailTransfer(kUnknownId, kOutPipe, 1), -1},
      {"SetPathUnreadable", MirelSim_SetPathUnreadable(kUnknownId, 1), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.refusal) << c.entry;
}

class SimControlDevice : public ExportsTest {};

// What differs between the fronts, on a listed device: its path, the generic driver's own
// entries (none behind usbfs), and the codes that can be refused.
TEST_F(SimControlDevice, EachFrontAnswersAsTheHeaderSays) {
  const int id = AddDevice("FRONT001");
  const bool usbfs = kFront == Front::Usbfs;
  // The kernel configures a device behind usbfs when it arrives; the generic driver waits for
  // the host.
  if (kFront == Front::SimulatedBus) {
    EXPECT_EQ(MirelSim_Configuration(id), 0);
  } else if (usbfs) {
    EXPECT_EQ(MirelSim_Configuration(id), 1);
  }
  ASSERT_EQ(CreateList(), 1u);
  const std::string path = PathOf(id);
  EXPECT_EQ(path.rfind("\\\\?\\usb#vid_0403&pid_8c70#", 0), 0u) << path;
  if (kFront == Front::SimulatedBus) {
    EXPECT_NE(path.find("#sim"), std::string::npos) << path;
  } else if (usbfs) {
    EXPECT_NE(path.find("#1-" + std::to_string(id) + "#"), std::string::npos) << path;
  }
  EXPECT_EQ(ControlLog(id).empty(), usbfs);
  EXPECT_EQ(MirelSim_DriverTimeout(id), usbfs ? 0u : 5000u);
  EXPECT_EQ(MirelSim_SetPathUnreadable(id, 0), kFront == Front::SimulatedBus ? 0 : -1);
  EXPECT_EQ(MirelSim_FailIoctl(id, DriverCode::GetConfigurationInfo, 0), usbfs ? -1 : 0);
  EXPECT_EQ(MirelSim_FailIoctl(id, DriverCode::VendorRequest, 0), 0);
  // A configuration of the test's choosing reads back on every front.
  ASSERT_EQ(MirelSim_SetConfiguration(id, 3), 0);
  EXPECT_EQ(MirelSim_Configuration(id), 3);
}

// A new serial number is what the host lists once the device has come back.
TEST_F(SimControlDevice, ANewSerialNumberIsListedAfterTheDeviceReturns) {
  const int id = AddDevice("BEFORE01");
  ASSERT_EQ(CreateList(), 1u);
  ASSERT_EQ(MirelSim_SetSerial(id, "AFTER001"), 0);
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  ASSERT_EQ(MirelSim_Plug(id), 0);
  Settle();
  ASSERT_EQ(CreateList(), 1u);
  const std::vector<FT_DEVICE_LIST_INFO_NODE> listed = ListAll();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_STREQ(listed[0].SerialNumber, "AFTER001");
}

// A failed OUT transfer fails the write and takes nothing; a device that takes at most 64 bytes
// per pipe write still gets the whole of a larger write, once and in order.
TEST_F(SimControlDevice, TransferFaultsAndWriteLimitsReachTheHost) {
  int id = 0;
  const FT_HANDLE handle = OpenNewDevice("LIMIT001", &id);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  DWORD written = 0;
  ASSERT_EQ(MirelSim_FailTransfer(id, kOutPipe, 1), 0);
  EXPECT_NE(FT_Write(handle, bytes.data(), 100, &written), FT_OK);
  EXPECT_EQ(MirelSim_Received(id, nullptr, 0), 0u);

  ASSERT_EQ(MirelSim_SetWriteLimit(id, 64), 0);
  written = 0;
  const FT_STATUS status = FT_Write(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
  EXPECT_EQ(status, FT_OK);
  std::vector<uint8_t> received(bytes.size() + 1);
  const uint32_t got = MirelSim_Received(id, received.data(), static_cast<uint32_t>(received.size()));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(got, written);
  EXPECT_EQ(std::memcmp(received.data(), bytes.data(), got), 0);
  EXPECT_EQ(FT_Close(handle), FT_OK);
}

}  // namespace
