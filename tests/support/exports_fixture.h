// End-to-end tests of the exports as a host program sees them: the library on the simulated
// bus, reached only through its public headers, and the library for real devices on devices
// emulated behind usbfs (libmirelsim-usbfs.so). Every case runs in its own process, so device
// handling is set up afresh for each. Suites named *SimulatedBusOnly need entries of mirelsim.h
// that have no meaning on usbfs (mirelsim.h says which) and run only on the simulated bus.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ftd2xx.h"
#include "mirelsim.h"
#include "mirelusb.h"

// The generic driver's control codes that the tests make the simulated driver refuse.
namespace DriverCode {
constexpr uint32_t SetConfiguration = 0x80942024u;
constexpr uint32_t VendorRequest = 0x80942035u;
constexpr uint32_t SetDeviceParameters = 0x80942040u;
constexpr uint32_t GetConfigurationInfo = 0x80942050u;
constexpr uint32_t CyclePort = 0x80942070u;
constexpr uint32_t Acquire = 0x809420c8u;
}  // namespace DriverCode

// The simulated device's pipes.
constexpr uint8_t kInPipe = 0x81;
constexpr uint8_t kOutPipe = 0x02;
// The largest write the device's OUT pipe takes in one transfer.
constexpr uint32_t kWriteTransferSize = 4096;

inline bool operator==(const MirelSimVendorRequest& a, const MirelSimVendorRequest& b) {
  return a.request == b.request && a.value == b.value && a.index == b.index;
}
void PrintTo(const MirelSimVendorRequest& r, std::ostream* os);

class ExportsTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kVid = 0x0403;  // the first pair the library serves by default
  static constexpr uint16_t kPid = 0x8C70;

  // Plugs in a simulated device; its id, or 0 (with a failure) when the bus refused it.
  static int AddDevice(const char* serial, uint16_t vid = kVid, uint16_t pid = kPid);
  // Waits until the detection thread has handled every plug event and port cycle.
  static void Settle();
  // FT_CreateDeviceInfoList (which sets device handling up the first time), a wait for the
  // devices to become ready, and FT_CreateDeviceInfoList again: the number of ready devices.
  static DWORD CreateList();
  // FT_GetDeviceInfoList of every listed device; listing gives a device its line settings.
  static std::vector<FT_DEVICE_LIST_INFO_NODE> ListAll();
  // FT_OpenEx by serial number, expected to succeed.
  static FT_HANDLE Open(const char* serial);
  // A new device, made ready, listed (when `listed`) and opened; *id receives its bus id.
  static FT_HANDLE OpenNewDevice(const char* serial, int* id, bool listed = true);
  // Every vendor request the device received, oldest first.
  static std::vector<MirelSimVendorRequest> VendorRequests(int id);
};
