// SPDX-License-Identifier: MIT
// End-to-end tests of the exports as a host program sees them: the library on the simulated
// bus, reached only through its public headers, and the library for real devices on devices
// emulated behind usbfs (libmirelsim-usbfs.so). Every case runs in its own process, so device
// handling is set up afresh for each. Suites named *SimulatedBusOnly need entries of mirelsim.h
// that have no meaning on usbfs (mirelsim.h says which) and run only on the simulated bus.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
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

// The D2XX profiles. A case chooses its profile as a host does, in the environment before the
// library's first call, which reads it once for the process (each case runs in its own).
enum class Profile { Classic, Full };
// "classic", "full": the name in a case's name, and the value of MIRELUSB_D2XX that chooses it.
const char* NameOf(Profile profile);
inline void PrintTo(Profile profile, std::ostream* out) { *out << NameOf(profile); }
// Sets MIRELUSB_D2XX in the process's environment (none: removes it), where the library reads it.
void SetProfileVariable(const char* value);
// Chooses the profile for the process: MIRELUSB_D2XX=full or =classic, set explicitly, since
// the default differs between the Linux libraries (full) and the DLLs (classic).
void UseProfile(Profile profile);

class ExportsTest : public SimBusTest {
 protected:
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

// The base of a suite of one profile: its cases choose it before anything else runs.
class FullProfileTest : public ExportsTest {
 protected:
  FullProfileTest() { UseProfile(Profile::Full); }
};
class ClassicProfileTest : public ExportsTest {
 protected:
  ClassicProfileTest() { UseProfile(Profile::Classic); }
};

// The base of a suite whose table runs in each profile: the profile is the parameter
// (MIREL_IN_EACH_PROFILE instantiates it), chosen before anything else runs. Base: a fixture
// derived from ExportsTest whose cases the suite runs in each profile.
template <class Base = ExportsTest>
class InEachProfile : public Base, public ::testing::WithParamInterface<Profile> {
 protected:
  InEachProfile() { UseProfile(this->GetParam()); }
  bool Full() const { return this->GetParam() == Profile::Full; }
};
using EachProfileTest = InEachProfile<>;

// Instantiates the cases of an EachProfileTest suite once per profile: Profiles/<suite>.<case>/classic, .../full.
#define MIREL_IN_EACH_PROFILE(suite)                                                                    \
  INSTANTIATE_TEST_SUITE_P(Profiles, suite, ::testing::Values(Profile::Classic, Profile::Full),        \
                           [](const ::testing::TestParamInfo<Profile>& info) { return std::string(NameOf(info.param)); })

// What the device received from the host (MirelSim_Received), until `count` bytes came or none
// came for a second.
std::vector<uint8_t> DeviceReceived(int id, size_t count);

// FT_GetQueueStatus, expected to succeed.
DWORD Queued(FT_HANDLE handle);
// FT_GetModemStatus, expected to succeed.
ULONG ModemStatus(FT_HANDLE handle);
// FT_Read of up to `wanted` bytes, expected to succeed: the bytes it gave.
std::vector<uint8_t> ReadBytes(FT_HANDLE handle, DWORD wanted);
