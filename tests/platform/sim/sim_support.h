// SPDX-License-Identifier: MIT
// Helpers for the tests of the simulated bus: they reach it only through the seam and mirelsim.h
// (the shared devices of support/sim_devices.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "seam/device_watcher.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "seam/kernel.h"
#include "support/sim_bus_test.h"

namespace simtest {

const Guid kMirelClass = MIREL_INTERFACE_CLASS_INIT;
constexpr uint32_t kReadWrite = SYS_ACCESS_READ | SYS_ACCESS_WRITE;
constexpr uint32_t kShareBoth = SYS_SHARE_READ | SYS_SHARE_WRITE;

std::u16string Wide(const std::string& text);
std::string Narrow(const std::u16string& text);
// The interface path the system would give for the device, built from its id and ids.
std::string ExpectedPath(int id, const char* vidPid);
std::u16string PathOf(int id);

// A device handle, the way the library opens one.
SysHandle OpenDevice(int id);

// The outcome of one control request.
struct Outcome {
  bool ok;
  uint32_t error;  // the last error after a failure
  uint32_t returned;
};
Outcome Control(SysHandle handle, uint32_t code, const void* input = nullptr, uint32_t inputSize = 0,
                void* output = nullptr, uint32_t outputSize = 0);
// The failure's last error, or 0 when the call succeeded.
uint32_t ErrorOf(bool ok);

ConfigurationRequest LibraryConfigurationRequest();
bool Configure(SysHandle device);
Outcome VendorRequest(SysHandle device, uint8_t request, uint16_t value);
// The descriptor answer, or an empty vector when the request failed.
std::vector<uint8_t> Descriptor(SysHandle device, uint8_t type, uint8_t index);
// Opens a pipe handle on a configured device and binds it; SYS_INVALID_HANDLE on failure.
SysHandle OpenPipe(int id, uint8_t endpoint, uint32_t access, uint32_t share);

// One read of up to size bytes; the bytes it gave, and false on failure.
bool ReadPacket(SysHandle pipe, std::vector<uint8_t>* bytes, uint32_t size = 4096);
uint32_t Write(SysHandle pipe, const std::string& bytes);
std::string TakeReceived(int id);
// Waits until the count of transfers pending on the pipe reaches count.
bool AwaitPending(int id, uint8_t endpoint, uint32_t count);

// A configured device with a device handle, a reader on 0x81 and a writer on 0x02.
class ConfiguredDevice : public SimBusTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  int id = AddDevice("MR01");
  SysHandle device = OpenDevice(id);
  SysHandle reader = SYS_INVALID_HANDLE;
  SysHandle writer = SYS_INVALID_HANDLE;
};

}  // namespace simtest
