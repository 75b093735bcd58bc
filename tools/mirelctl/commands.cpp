// SPDX-License-Identifier: MIT
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "device_access.h"
#include "device_list.h"
#include "library.h"
#include "port.h"
#include "sim_mode.h"
#include "status.h"
#include "transfer.h"

namespace {

// The whole file; a failure is reported with the system's reason ("No such file or directory").
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Failed("cannot open " + path + ": " + std::strerror(errno));
  uint8_t block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) != 0) bytes->insert(bytes->end(), block, block + got);
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  return !failed || Failed("cannot read " + path + ": " + std::strerror(reason));
}

std::string SendMisuse(const Options& options) {
  return options.text.empty() == options.file.empty() ? "send needs either --text or --file" : "";
}

std::string ReceiveMisuse(const Options& options) {
  if (!options.bytesGiven) return "receive needs --bytes N";
  return options.minBytes > options.bytes ? "--min cannot be more than --bytes" : "";
}

const CommandEntry kCommands[] = {
    {"list", CommandList, false, nullptr},
    {"monitor", CommandMonitor, false, nullptr},
    {"loopback", CommandLoopback, true, nullptr},
    {"send", CommandSend, true, SendMisuse},
    {"receive", CommandReceive, true, ReceiveMisuse},
    {"reset", CommandReset, true, nullptr},
    {"status", CommandStatus, true, nullptr},
    {"purge", CommandPurge, true, nullptr},
    {"version", CommandVersion, false, nullptr},
    {"demo", CommandDemo, false, nullptr},
#if defined(__linux__)
    {"bridge", CommandBridge, true, nullptr},
#endif
};

}  // namespace

const CommandEntry* FindCommand(const std::string& name) {
  for (const CommandEntry& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names = {"help"};
  for (const CommandEntry& command : kCommands) names.push_back(command.name);
  return names;
}

bool UseLibrary(const Options& options) {
  const LibraryKind kind =
      options.simulate != 0 || options.command == "demo" ? LibraryKind::Simulated : LibraryKind::Devices;
  std::string error;
  if (!LoadD2xxLibrary(kind, &error)) {
    Failed(error);
    if (kind == LibraryKind::Devices) ReportError("--simulate N runs the command on the simulated bus instead");
    return false;
  }
  return options.simulate == 0 || SimMode_Active() || SimMode_Start(options.simulate) ||
         Failed("the simulated bus refused a device");
}

int UsageError(const std::string& message) {
  ReportError(message);
  std::fprintf(stderr, "usage: mirelctl [--simulate N] COMMAND [SERIAL] [OPTIONS]\n"
                       "mirelctl --help lists the commands and options.\n");
  return kExitUsage;
}

int CommandList(const Options& options) {
  const FT_STATUS settled = SettleDeviceList(options.settleMs);
  if (settled != FT_OK) return ExitFor(Failed("FT_CreateDeviceInfoList", settled));
  std::vector<ListedDevice> devices;
  const FT_STATUS status = ReadDeviceList(&devices);
  if (status != FT_OK) return ExitFor(Failed("FT_GetDeviceInfoList", status));
  PrintDeviceTable(devices);
  if (devices.empty()) ExplainBlockedDevices();
  return kExitOk;
}

int CommandLoopback(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  std::printf("Loopback on %s (%s): %lu bytes in writes of at most %lu\n", port.Serial().c_str(),
              DescribeLine(options.line).c_str(), static_cast<unsigned long>(options.bytes),
              static_cast<unsigned long>(options.chunk));
  const bool verified = RunLoopback(port.Handle(), options.bytes, options.chunk, options.line.timeoutMs,
                                    SimMode_Active() ? kUnpacedNote : "");
  return ExitFor(port.Close() && verified);
}

int CommandSend(const Options& options) {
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
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  std::vector<uint8_t> bytes(options.bytes);
  uint32_t got = 0;
  if (!ReadUpTo(port.Handle(), bytes.data(), options.bytes, &got)) return kExitFailed;
#if defined(_WIN32)
  // The bytes go out as they came: no newline translation.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (std::fwrite(bytes.data(), 1, got, stdout) != got || std::fflush(stdout) != 0) {
    return ExitFor(Failed(std::string("cannot write to standard output: ") + std::strerror(errno)));
  }
  // Standard output carries the bytes themselves: the count goes to standard error.
  std::fprintf(stderr, "mirelctl: received %lu of %lu bytes from %s\n", static_cast<unsigned long>(got),
               static_cast<unsigned long>(options.bytes), port.Serial().c_str());
  const bool closed = port.Close();
  if (got < options.minBytes) {
    return ExitFor(Failed("only " + std::to_string(got) + " bytes came, fewer than the " +
                          std::to_string(options.minBytes) + " required by --min"));
  }
  return ExitFor(closed);
}

int CommandReset(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, false, &port)) return kExitFailed;
  if (!Succeeded(D2xx().FT_ResetDevice(port.Handle()), "FT_ResetDevice(" + port.Serial() + ")")) return kExitFailed;
  std::printf("%s reset\n", port.Serial().c_str());
  return ExitFor(port.Close());
}

int CommandVersion(const Options& options) {
  std::printf("mirelctl %s\n", MIRELCTL_VERSION);
  if (!UseLibrary(options)) return kExitFailed;
  DWORD version = 0;
  if (!Succeeded(D2xx().FT_GetLibraryVersion(&version), "FT_GetLibraryVersion")) return kExitFailed;
  std::printf("MirelUsb library %lu.%lu.%lu (%s)\n", static_cast<unsigned long>((version >> 16) & 0xFF),
              static_cast<unsigned long>((version >> 8) & 0xFF), static_cast<unsigned long>(version & 0xFF),
              LibraryFileName(LoadedLibraryKind()));
  return kExitOk;
}
