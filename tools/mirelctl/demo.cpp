// SPDX-License-Identifier: MIT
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
#include "stream.h"
#include "transfer.h"

namespace {

constexpr uint32_t kDemoDevices = 3;
constexpr uint32_t kCheckBytes = 4096;   // the loopback after the device came back
constexpr uint32_t kAwaitMs = 10000;     // how long a device may take to leave or return
constexpr double kStreamSeconds = 2.0;   // how long the paced stream runs unless --bytes says otherwise
constexpr uint32_t kDeviceReceiveBuffer = 256;  // what the device's receive buffer holds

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
  return RunLoopback(port->Handle(), bytes, options.chunk, options.line.timeoutMs, kUnpacedNote);
}

// Streams on a paced line as a streaming host does, with a writer and a reader thread, and sets
// the throughput beside the line's rate.
bool StreamOnPacedLine(const std::string& serial, const Options& options) {
  const double lineRate = LineBytesPerSecond(options.line);
  const uint32_t bytes = options.bytesGiven ? options.bytes : static_cast<uint32_t>(lineRate * kStreamSeconds);
  Step(3, "Opening " + serial + " on a paced line and streaming " + std::to_string(bytes) +
              " bytes through it: a writer thread and a reader thread");
  if (!SimMode_SetPacing(serial, true)) return Failed("the simulated bus could not pace " + serial);
  Port port;
  if (!port.Open(serial) || !port.Configure(options.line)) return false;
  // A write returns once the line has taken its bytes: its timeout covers a chunk's time on the
  // line twice over, and the read timeout as well.
  const ULONG writeMs = static_cast<ULONG>(2000.0 * options.chunk / lineRate) + options.line.timeoutMs;
  if (!Succeeded(D2xx().FT_SetTimeouts(port.Handle(), options.line.timeoutMs, writeMs), "FT_SetTimeouts")) return false;
  std::printf("   opened %s by serial number: %s, write timeout %lu ms\n", serial.c_str(),
              DescribeLine(options.line).c_str(), static_cast<unsigned long>(writeMs));
  const StreamResult result = StreamLoopback(port.Handle(), bytes, options.chunk, kDeviceReceiveBuffer, options.line.timeoutMs);
  if (!result.verified) return false;
  std::printf("   %lu bytes written and read back, every byte verified: %s of the line's %s\n",
              static_cast<unsigned long>(bytes), DescribeThroughput(bytes, result.seconds).c_str(),
              DescribeRate(lineRate).c_str());
  return port.Close() && (SimMode_SetPacing(serial, false) || Failed("the simulated bus could not stop pacing " + serial));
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
  if (!StreamOnPacedLine(serial, options)) return kExitFailed;
  if (!UnplugAndReturn(serial, options)) return kExitFailed;
  std::printf("\nDemo finished: every step worked.\n");
  return kExitOk;
}
