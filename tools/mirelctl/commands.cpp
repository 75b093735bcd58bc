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
  // A read may return fewer bytes than the block holds, so only a count of 0 ends the loop; what
  // came is appended to whatever the caller's vector already held.
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) != 0) bytes->insert(bytes->end(), block, block + got);
  // A count of 0 means end of file or an error, and only ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno and so lose the reason for the failed read.
  const int reason = errno;
  std::fclose(file);
  return !failed || Failed("cannot read " + path + ": " + std::strerror(reason));
}

// The two sides are equal when both options are empty or both are set, and either case is a
// mistake. With text "hi" and no file, false == true lets the command run. An empty --text counts
// as not given.
std::string SendMisuse(const Options& options) {
  return options.text.empty() == options.file.empty() ? "send needs either --text or --file" : "";
}

std::string ReceiveMisuse(const Options& options) {
  // Checked first, because options.bytes holds a value even when --bytes was not given: loopback
  // uses it without asking.
  if (!options.bytesGiven) return "receive needs --bytes N";
  // Equal values pass: --bytes 10 --min 10 demands the full count.
  return options.minBytes > options.bytes ? "--min cannot be more than --bytes" : "";
}

// The line options of the commands that open the device and set its line.
#define MIRELCTL_LINE_OPTIONS "--baud --format --flow --timeout"

// The entries are filled by position, so a new field in CommandEntry must be added at the same
// place in each row. RunMirelctl reads needsSerial and misuse before it calls run, so a command
// that needs a serial number can count on options.serial being non-empty. The bridge row stands
// under the same condition as the declaration of CommandBridge.
const CommandEntry kCommands[] = {
    {"list", CommandList, false, nullptr, "list", "the ready devices: index, serial number, flags", "",
     "Lists the devices that are ready to be opened: index, serial number, flags, the vendor and\n"
     "product id, the location and the description. When none is listed, says what may stand in\n"
     "the way.\n"},
    {"monitor", CommandMonitor, false, nullptr, "monitor [--seconds N]",
     "print each device that arrives or leaves, until Ctrl-C", "--seconds",
     "Prints each device that arrives or leaves, until Ctrl-C or for N seconds.\n"},
    {"loopback", CommandLoopback, true, nullptr, "loopback SERIAL", "write a pattern and verify that it comes back",
     MIRELCTL_LINE_OPTIONS " --bytes --chunk",
     "Opens the device, sets its line, writes a pattern of --bytes bytes, reads every chunk back\n"
     "and compares each byte. The device must be in loopback (a loopback plug on real hardware).\n"},
    {"send", CommandSend, true, SendMisuse, "send SERIAL (--text T | --file F)",
     "write the text or the file's bytes to the device", "--text --file " MIRELCTL_LINE_OPTIONS " --chunk",
     "Opens the device, sets its line and writes the text, or the bytes of the file.\n"},
    {"receive", CommandReceive, true, ReceiveMisuse, "receive SERIAL --bytes N [--min M]",
     "write what the device sends to standard output", "--bytes --min " MIRELCTL_LINE_OPTIONS,
     "Reads up to N bytes (fewer when the read timeout passes without a new byte) and writes them\n"
     "to standard output; how many came is reported on standard error. With --min, fewer than M\n"
     "bytes is a failure.\n"},
    {"reset", CommandReset, true, nullptr, "reset SERIAL", "reset the device", "", "Resets the device.\n"},
    {"status", CommandStatus, true, nullptr, "status SERIAL", "modem and line status, queues, latency timer", "",
     "The modem status (CTS, DSR, RI, DCD) and the line status from the newest status bytes the\n"
     "device sent, the bytes waiting in the receive queue, and the latency timer. The line\n"
     "settings are left as they are.\n"},
    {"purge", CommandPurge, true, nullptr, "purge SERIAL", "empty the receive and transmit queues", "",
     "Empties the receive and transmit queues and reports how many received bytes were dropped.\n"},
    {"version", CommandVersion, false, nullptr, "version", "the package's version and the library's D2XX version word",
     "",
     "Prints the package version of mirelctl (that of MirelUsb), then the library it loads and the\n"
     "D2XX version word that the library reports (FT_GetLibraryVersion), which is not the package\n"
     "version.\n"},
    {"demo", CommandDemo, false, nullptr, "demo", "a tour of the simulated bus", "--bytes " MIRELCTL_LINE_OPTIONS " --chunk",
     "A scripted tour of the simulated bus: devices are plugged in and listed, one is streamed\n"
     "through on a paced line (--bytes sets the size of the stream), unplugged, plugged in again\n"
     "and looped back once more.\n"},
#if defined(__linux__)
    {"bridge", CommandBridge, true, nullptr, "bridge SERIAL [--link PATH] [--follow]",
     "the device as a serial port: a pseudo-terminal (Linux)", "--link --follow --baud --format --flow --chunk",
     "Gives the device a pseudo-terminal, so that programs that do not speak D2XX use it as a\n"
     "serial port; prints the terminal's path and relays the bytes both ways until Ctrl-C or until\n"
     "the device leaves (exit status 3). The terminal starts raw at the line of --baud, --format\n"
     "and --flow; a program's tcsetattr sets the device's rate, stop bits and flow control.\n"},
#endif
};
#undef MIRELCTL_LINE_OPTIONS

}  // namespace

const CommandEntry* FindCommand(const std::string& name) {
  for (const CommandEntry& command : kCommands) {
    // The loop variable is a reference, so the address is that of the table's own row and stays
    // valid for the whole run. The comparison is exact, case included.
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The pointers lead into the static table, so the caller frees nothing. "help" is absent here,
// having no row.
std::vector<const CommandEntry*> Commands() {
  std::vector<const CommandEntry*> commands;
  for (const CommandEntry& command : kCommands) commands.push_back(&command);
  return commands;
}

std::vector<std::string> CommandNames() {
  // RunMirelctl answers help itself before any lookup, so its name is added by hand to those of
  // the table.
  std::vector<std::string> names = {"help"};
  for (const CommandEntry& command : kCommands) names.push_back(command.name);
  return names;
}

// RunMirelctl calls this before every command except version, which calls it itself. The commands
// reach the library through D2xx(), so it has to come first.
bool UseLibrary(const Options& options) {
  const LibraryKind kind =
      options.simulate != 0 || options.command == "demo" ? LibraryKind::Simulated : LibraryKind::Devices;
  std::string error;
  if (!LoadD2xxLibrary(kind, &error)) {
    Failed(error);
    // The hint is given only when the library for real devices failed; after a failed simulated
    // library it would send the user back to the same failure.
    if (kind == LibraryKind::Devices) ReportError("--simulate N runs the command on the simulated bus instead");
    return false;
  }
  // The order of the tests matters. Without --simulate nothing is put on the bus, which leaves a
  // plain demo to start it with its own count. With --simulate 4 the bus is started with 4 devices
  // unless it is already active, and the message appears only when that start fails.
  return options.simulate == 0 || SimMode_Active() || SimMode_Start(options.simulate) ||
         Failed("the simulated bus refused a device");
}

int UsageError(const std::string& message) {
  ReportError(message);
  std::fprintf(stderr, "usage: mirelctl [--simulate N] COMMAND [SERIAL] [OPTIONS]\n"
                       "mirelctl --help lists the commands and options; mirelctl help COMMAND tells one.\n");
  return kExitUsage;
}

int CommandList(const Options& options) {
  // The list is read only after it has settled; settleMs is the wait used where the simulated bus
  // does not do the settling.
  const FT_STATUS settled = SettleDeviceList(options.settleMs);
  if (settled != FT_OK) return ExitFor(Failed("FT_CreateDeviceInfoList", settled));
  std::vector<ListedDevice> devices;
  const FT_STATUS status = ReadDeviceList(&devices);
  if (status != FT_OK) return ExitFor(Failed("FT_GetDeviceInfoList", status));
  PrintDeviceTable(devices);
  // An empty list is a valid answer: the table still prints its header and "0 devices ready", the
  // explanations follow, and the exit status stays 0.
  if (devices.empty()) {
    ExplainBlockedDevices();
    HintWithoutDevices();
  }
  return kExitOk;
}

int CommandLoopback(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  std::printf("Loopback on %s (%s): %lu bytes in writes of at most %lu\n", port.Serial().c_str(),
              DescribeLine(options.line).c_str(), static_cast<unsigned long>(options.bytes),
              static_cast<unsigned long>(options.chunk));
  // The result is kept, not returned at once, so that a failed comparison still reaches the Close
  // below.
  const bool verified = RunLoopback(port.Handle(), options.bytes, options.chunk, options.line.timeoutMs,
                                    SimMode_Active() ? kUnpacedNote : "");
  // Close stands first because && would skip it after a failed loopback. Either failure gives exit
  // status 1.
  return ExitFor(port.Close() && verified);
}

int CommandSend(const Options& options) {
  std::vector<uint8_t> bytes(options.text.begin(), options.text.end());
  // SendMisuse has made sure that the text is empty when a file is named, so the file's bytes are
  // appended to an empty vector. This happens before the device is opened: an unreadable file
  // leaves the device untouched.
  if (!options.file.empty() && !ReadFile(options.file, &bytes)) return kExitFailed;
  // Only an empty file can lead here, since without a file SendMisuse demands a text that is not
  // empty; hence the message names the file.
  if (bytes.empty()) return ExitFor(Failed("nothing to send: " + options.file + " is empty"));
  Port port;
  if (!OpenNamedDevice(options, true, &port)) return kExitFailed;
  ProgressBar bar(bytes.size());
  // Created after the file is read and the device opened, so neither counts towards the reported
  // throughput.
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
  // The buffer has room for all N bytes from the start; got tells how many of them are real, and
  // the rest must not be written out.
  std::vector<uint8_t> bytes(options.bytes);
  uint32_t got = 0;
  if (!ReadUpTo(port.Handle(), bytes.data(), options.bytes, &got)) return kExitFailed;
#if defined(_WIN32)
  // The bytes go out as they came: no newline translation.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // With got at 0, fwrite returns 0 and the test passes, so silence from the device is no write
  // error. The flush brings out errors, such as a full disk, that buffered output would otherwise
  // show only after success was reported.
  if (std::fwrite(bytes.data(), 1, got, stdout) != got || std::fflush(stdout) != 0) {
    return ExitFor(Failed(std::string("cannot write to standard output: ") + std::strerror(errno)));
  }
  // Standard output carries the bytes themselves: the count goes to standard error.
  std::fprintf(stderr, "mirelctl: received %lu of %lu bytes from %s\n", static_cast<unsigned long>(got),
               static_cast<unsigned long>(options.bytes), port.Serial().c_str());
  // Closed before the --min check, so the device is closed on both ways out.
  const bool closed = port.Close();
  // With --bytes 100 --min 10 and 4 bytes received, those 4 are already on standard output, and
  // the exit status is 1 all the same.
  if (got < options.minBytes) {
    return ExitFor(Failed("only " + std::to_string(got) + " bytes came, fewer than the " +
                          std::to_string(options.minBytes) + " required by --min"));
  }
  return ExitFor(closed);
}

int CommandReset(const Options& options) {
  Port port;
  // Unlike loopback, send and receive, this passes false: reset takes no line options.
  if (!OpenNamedDevice(options, false, &port)) return kExitFailed;
  if (!Succeeded(D2xx().FT_ResetDevice(port.Handle()), "FT_ResetDevice(" + port.Serial() + ")")) return kExitFailed;
  std::printf("%s reset\n", port.Serial().c_str());
  return ExitFor(port.Close());
}

int CommandVersion(const Options& options) {
  // Printed before the library is loaded, so the tool's version appears even when loading fails
  // and the exit status is 1.
  std::printf("mirelctl %s (the MirelUsb package's version)\n", MIRELCTL_VERSION);
  if (!UseLibrary(options)) return kExitFailed;
  DWORD version = 0;
  // The library is named from the kind that was loaded, so with --simulate the line below speaks
  // of the simulated one.
  if (!Succeeded(D2xx().FT_GetLibraryVersion(&version), "FT_GetLibraryVersion")) return kExitFailed;
  // The D2XX version word is D2XX's own numbering, which hosts compare; it is not the package's.
  std::printf("%s: D2XX version word 0x%08lx (FT_GetLibraryVersion)\n", LibraryFileName(LoadedLibraryKind()),
              static_cast<unsigned long>(version));
  return kExitOk;
}
