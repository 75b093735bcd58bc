// SPDX-License-Identifier: MIT
// End-to-end tests of the exports as a host program sees them: the library on the simulated
// bus, reached only through its public headers, and the library for real devices on devices
// emulated behind usbfs (libmirelsim-usbfs.so). Every case runs in its own process, so device
// handling is set up afresh for each. Suites named *SimulatedBusOnly need entries of mirelsim.h
// that have no meaning on usbfs (mirelsim.h says which) and run only on the simulated bus.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "ftd2xx.h"
#include "mirelusb.h"
#include "support/sim_bus_test.h"

// The generic driver's control codes that the tests make the simulated driver refuse.
namespace DriverCode {
constexpr uint32_t SetConfiguration = 0x80942024u;
constexpr uint32_t VendorRequest = 0x80942035u;
constexpr uint32_t SetDeviceParameters = 0x80942040u;
constexpr uint32_t GetConfigurationInfo = 0x80942050u;
constexpr uint32_t CyclePort = 0x80942070u;
constexpr uint32_t Acquire = 0x809420c8u;
}  // namespace DriverCode

using simdevices::Counting;
using simdevices::kInPipe;
using simdevices::kOutPipe;
using simdevices::kWriteTransferSize;
using simdevices::WaitUntil;

// The D2XX profiles, for suites that run their table in both.
enum class Profile { Classic, Full };
// "classic", "full": the value of MIRELUSB_D2XX that chooses it, and the name in a case's name.
const char* NameOf(Profile profile);
inline void PrintTo(Profile profile, std::ostream* out) { *out << NameOf(profile); }

class ExportsTest : public SimBusTest {
 protected:
  // Chooses the D2XX profile as a host does: in the environment, before the library's first
  // call, which reads it once for the process.
  static void UseProfile(Profile profile);
  // FT_CreateDeviceInfoList (which sets device handling up the first time), a wait for the
  // devices to become ready, and FT_CreateDeviceInfoList again: the number of ready devices.
  static DWORD CreateList();
  // FT_GetDeviceInfoList of every listed device; listing gives a device its line settings.
  static std::vector<FT_DEVICE_LIST_INFO_NODE> ListAll();
  // FT_OpenEx by serial number, expected to succeed.
  static FT_HANDLE Open(const char* serial);
  // A new device, made ready, listed (when `listed`) and opened; *id receives its bus id.
  static FT_HANDLE OpenNewDevice(const char* serial, int* id, bool listed = true);
};

// FT_GetQueueStatus, expected to succeed.
DWORD Queued(FT_HANDLE handle);
// FT_GetModemStatus, expected to succeed.
ULONG ModemStatus(FT_HANDLE handle);
// FT_Read of up to `wanted` bytes, expected to succeed: the bytes it gave.
std::vector<uint8_t> ReadBytes(FT_HANDLE handle, DWORD wanted);
