// `mirelctl demo`: a scripted tour on the simulated bus. Apart from plugging and unplugging the
// simulated devices it does only what any D2XX host does.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "device_list.h"
#include "library.h"
#include "port.h"
#include "sim_mode.h"
#include "status.h"
#include "transfer.h"

namespace {

constexpr uint32_t kDemoDevices = 3;
constexpr uint32_t kCheckBytes = 4096;   // the loopback after the device came back
constexpr uint32_t kAwaitMs = 10000;     // how long a device may take to leave or return

void Step(int number, const std::string& text) {
  std::printf("\n%d. %s\n", number, text.c_str());
  std::fflush(stdout);
}

size_t ReadyCount() {
  std::vector<ListedDevice> devices;
  return ReadDeviceList(&devices) == FT_OK ? devices.size() : 0;
}

bool OpenAndLoopBack(Port* port, const std::string& serial, const Options& options, uint32_t bytes) {
  if (!port->Open(serial) || !port->Configure(options.line)) return false;
  std::printf("   opened %s by serial number: %s\n", serial.c_str(), DescribeLine(options.line).c_str());
  return RunLoopback(port->Handle(), bytes, options.chunk, options.line.timeoutMs);
}

bool PlugInAndList(uint32_t count) {
  const std::string last = SimMode_Serial(count);
  Step(1, "Plugging " + std::to_string(count) + " simulated devices into the bus, each in loopback: " +
              SimMode_Serial(1) + (count > 1 ? " ... " + last : ""));
  DWORD ready = 0;
  const FT_STATUS status = D2xx().FT_CreateDeviceInfoList(&ready);
  if (status != FT_OK) return Failed("FT_CreateDeviceInfoList", status);
  std::printf("   FT_CreateDeviceInfoList: %lu ready; each device is read once, then cycles its port\n",
              static_cast<unsigned long>(ready));

  Step(2, "After the port cycles, the devices are listed");
  if (!SimMode_Settle()) return Failed("the simulated bus did not settle");
  std::vector<ListedDevice> devices;
  const FT_STATUS listed = ReadDeviceList(&devices);
  if (listed != FT_OK) return Failed("FT_GetDeviceInfoList", listed);
  PrintDeviceTable(devices, "   ");
  return devices.size() == count ||
         Failed(std::to_string(devices.size()) + " devices listed, " + std::to_string(count) + " expected");
}

bool UnplugAndReturn(const std::string& serial, const Options& options) {
  Step(4, "Unplugging " + serial);
  if (!SimMode_Unplug(serial)) return Failed("the simulated bus could not unplug " + serial);
  if (!AwaitDevice(serial, false, kAwaitMs)) return Failed(serial + " stayed in the device list");
  std::printf("   %s left the device list: %zu ready\n", serial.c_str(), ReadyCount());

  Step(5, "Plugging " + serial + " in again");
  if (!SimMode_Plug(serial)) return Failed("the simulated bus could not plug " + serial + " in");
  if (!AwaitDevice(serial, true, kAwaitMs)) return Failed(serial + " did not come back");
  std::printf("   %s is back: %zu ready; opening it again\n", serial.c_str(), ReadyCount());
  Port port;
  return OpenAndLoopBack(&port, serial, options, kCheckBytes) && port.Close();
}

}  // namespace

int CommandDemo(const Options& options) {
  std::printf("mirelctl demo: a tour of the D2XX interface on the simulated bus\n");
  const uint32_t count = options.simulate != 0 ? options.simulate : kDemoDevices;
  if (!SimMode_Active() && !SimMode_Start(count)) return ExitFor(Failed("the simulated bus refused a device"));
  if (!PlugInAndList(count)) return kExitFailed;

  const std::string serial = SimMode_Serial(1);
  const uint32_t bytes = options.bytes;  // a megabyte unless --bytes says otherwise
  Step(3, "Opening " + serial + ", setting its line, writing " + std::to_string(bytes) + " bytes and reading them back");
  Port port;
  if (!OpenAndLoopBack(&port, serial, options, bytes) || !port.Close()) return kExitFailed;

  if (!UnplugAndReturn(serial, options)) return kExitFailed;
  std::printf("\nDemo finished: every step worked.\n");
  return kExitOk;
}
