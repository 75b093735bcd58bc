#include "commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "device_list.h"
#include "port.h"
#include "status.h"
#include "transfer.h"

namespace {

// Gives the devices time to come up, then opens the one named on the command line and, when
// asked, sets its line from the options.
bool OpenNamedDevice(const Options& options, bool configure, Port* port) {
  const FT_STATUS settled = SettleDeviceList(options.settleMs);
  if (settled != FT_OK) return Failed("FT_CreateDeviceInfoList", settled);
  return port->Open(options.serial) && (!configure || port->Configure(options.line));
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Failed("cannot open " + path);
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad() || Failed("cannot read " + path);
}

}  // namespace

int CommandList(const Options& options) {
  const FT_STATUS settled = SettleDeviceList(options.settleMs);
  if (settled != FT_OK) return ExitFor(Failed("FT_CreateDeviceInfoList", settled));
  std::vector<ListedDevice> devices;
  const FT_STATUS status = ReadDeviceList(&devices);
  if (status != FT_OK) return ExitFor(Failed("FT_GetDeviceInfoList", status));
  PrintDeviceTable(devices);
  return kExitOk;
}

int CommandLoopback(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  std::printf("Loopback on %s (%s): %lu bytes in writes of at most %lu\n", port.Serial().c_str(),
              DescribeLine(options.line).c_str(), static_cast<unsigned long>(options.bytes),
              static_cast<unsigned long>(options.chunk));
  const bool verified = RunLoopback(port.Handle(), options.bytes, options.chunk, options.line.timeoutMs);
  return ExitFor(port.Close() && verified);
}

int CommandSend(const Options& options) {
  if (options.text.empty() == options.file.empty()) {
    std::fprintf(stderr, "mirelctl: send needs either --text or --file\n");
    return kExitUsage;
  }
  std::vector<uint8_t> bytes(options.text.begin(), options.text.end());
  if (!options.file.empty() && !ReadFile(options.file, &bytes)) return kExitFailed;
  if (bytes.empty()) return ExitFor(Failed("nothing to send: " + options.file + " is empty"));
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  ProgressBar bar(bytes.size());
  const Stopwatch watch;
  if (!WriteAll(port.Handle(), bytes.data(), bytes.size(), options.chunk, &bar)) return kExitFailed;
  bar.Finish();
  std::printf("sent %zu bytes to %s: %s\n", bytes.size(), port.Serial().c_str(),
              DescribeThroughput(bytes.size(), watch.Seconds()).c_str());
  return ExitFor(port.Close());
}

int CommandReceive(const Options& options) {
  if (!options.bytesGiven) {
    std::fprintf(stderr, "mirelctl: receive needs --bytes N\n");
    return kExitUsage;
  }
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  std::vector<uint8_t> bytes(options.bytes);
  uint32_t got = 0;
  if (!ReadUpTo(port.Handle(), bytes.data(), options.bytes, &got)) return kExitFailed;
  std::fwrite(bytes.data(), 1, got, stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "mirelctl: received %lu of %lu bytes from %s\n", static_cast<unsigned long>(got),
               static_cast<unsigned long>(options.bytes), port.Serial().c_str());
  return ExitFor(port.Close());
}

int CommandReset(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, false, &port)) return kExitFailed;
  if (!Succeeded(FT_ResetDevice(port.Handle()), "FT_ResetDevice(" + port.Serial() + ")")) return kExitFailed;
  std::printf("%s reset\n", port.Serial().c_str());
  return ExitFor(port.Close());
}

int CommandVersion(const Options&) {
  DWORD version = 0;
  if (!Succeeded(FT_GetLibraryVersion(&version), "FT_GetLibraryVersion")) return kExitFailed;
  std::printf("mirelctl %s, MirelUsb library %lu.%lu.%lu\n", MIRELCTL_VERSION,
              static_cast<unsigned long>((version >> 16) & 0xFF), static_cast<unsigned long>((version >> 8) & 0xFF),
              static_cast<unsigned long>(version & 0xFF));
  return kExitOk;
}
