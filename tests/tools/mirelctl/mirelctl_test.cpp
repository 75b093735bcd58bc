// SPDX-License-Identifier: MIT
// The parts of mirelctl that decide what a person sees: the command line, and the loopback check
// that must notice every byte that comes back wrong, goes missing or never comes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "device_access.h"
#include "device_list.h"
#include "help.h"
#include "library.h"
#include "mirelsim.h"
#include "options.h"
#include "port.h"
#include "port_state.h"
#include "stream.h"
#include "support/sim_devices.h"
#include "transfer.h"

namespace {

TEST(MirelctlOptions, FormatsGiveTheirD2xxCodes) {
  const struct {
    const char* text;
    bool accepted;
    UCHAR wordLength, parity, stopBits;  // what the line holds afterwards
  } cases[] = {
      {"8N1", true, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_1},
      {"7E1", true, FT_BITS_7, FT_PARITY_EVEN, FT_STOP_BITS_1},
      {"8O2", true, FT_BITS_8, FT_PARITY_ODD, FT_STOP_BITS_2},
      {"7M1", true, FT_BITS_7, FT_PARITY_MARK, FT_STOP_BITS_1},
      {"8S1", true, FT_BITS_8, FT_PARITY_SPACE, FT_STOP_BITS_1},
      // A format that is refused leaves the line as it was.
      {"9N1", false, 0xEE, 0xEE, 0xEE}, {"6N1", false, 0xEE, 0xEE, 0xEE}, {"8X1", false, 0xEE, 0xEE, 0xEE},
      {"8n1", false, 0xEE, 0xEE, 0xEE}, {"8N3", false, 0xEE, 0xEE, 0xEE}, {"8N", false, 0xEE, 0xEE, 0xEE},
      {"8N11", false, 0xEE, 0xEE, 0xEE}, {"", false, 0xEE, 0xEE, 0xEE},
  };
  for (const auto& c : cases) {
    LineSettings line;
    line.wordLength = line.parity = line.stopBits = 0xEE;
    EXPECT_EQ(ParseFormat(c.text, &line), c.accepted) << c.text;
    EXPECT_EQ(line.wordLength, c.wordLength) << c.text;
    EXPECT_EQ(line.parity, c.parity) << c.text;
    EXPECT_EQ(line.stopBits, c.stopBits) << c.text;
  }
}

bool Parse(std::vector<std::string> words, Options* options, std::string* error) {
  words.insert(words.begin(), "mirelctl");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(MirelctlOptions, ACommandLineFillsEveryField) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--simulate", "2", "loopback", "MIREL0002", "--baud", "9600", "--flow", "dtrdsr", "--timeout",
                     "0", "--bytes", "10", "--chunk", "62"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.command, "loopback");
  EXPECT_EQ(options.serial, "MIREL0002");
  EXPECT_EQ(options.simulate, 2u);
  EXPECT_EQ(options.line.baud, 9600u);
  EXPECT_EQ(options.line.flow, FT_FLOW_DTR_DSR);
  EXPECT_EQ(options.line.timeoutMs, 0u);
  EXPECT_EQ(options.bytes, 10u);
  EXPECT_TRUE(options.bytesGiven);
  EXPECT_EQ(options.chunk, 62u);
}

TEST(MirelctlOptions, MistakesAreNamed) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"list", "--colour", "red"}, "unknown option --colour"},
      {{"loopback", "M1", "--baud"}, "--baud needs a value"},
      {{"loopback", "M1", "--baud", "fast"}, "invalid value 'fast' for --baud: give a whole number from 1 to 4294967295"},
      {{"loopback", "M1", "--baud", "-5"}, "invalid value '-5' for --baud: give a whole number from 1 to 4294967295"},
      {{"loopback", "M1", "--bytes", "0"}, "invalid value '0' for --bytes: give a whole number from 1 to 1073741824"},
      {{"loopback", "M1", "--chunk", "12x"}, "invalid value '12x' for --chunk: give a whole number from 1 to 1073741824"},
      {{"loopback", "M1", "--flow", "rts"}, "invalid value 'rts' for --flow: give none, rtscts, dtrdsr or xonxoff"},
      {{"loopback", "M1", "--format", "9N1"},
       "invalid value '9N1' for --format: give data bits 7 or 8, parity N, O, E, M or S, stop bits 1 or 2, as in 8N1"},
      {{"--simulate", "0", "list"}, "invalid value '0' for --simulate: give a whole number from 1 to 127"},
      {{"--simulate", "200", "list"}, "invalid value '200' for --simulate: give a whole number from 1 to 127"},
      {{"--timeout", "99999999999", "list"}, "invalid value '99999999999' for --timeout: give a whole number from 0 to 4294967295"},
      {{"send", "M1", "M2"}, "unexpected argument 'M2'"},
      {{"list", "--colour=red"}, "unknown option --colour"},
      {{"loopback", "M1", "--bytes="}, "invalid value '' for --bytes: give a whole number from 1 to 1073741824"},
      {{"loopback", "M1", "--baud=96=00"}, "invalid value '96=00' for --baud: give a whole number from 1 to 4294967295"},
      {{"loopback", "-s"}, "unknown option -s"},
      {{"bridge", "M1", "--follow=yes"}, "--follow takes no value"},
      {{"bridge", "M1", "--link="}, "invalid value '' for --link: give a path"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(Parse(c.words, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(MirelctlOptions, HelpAndVersionWinAndDoubleDashEndsTheOptions) {
  const struct {
    std::vector<std::string> words;
    const char* command;
    const char* serial;
  } cases[] = {
      // help before the bad value is read, of the command it stands beside
      {{"loopback", "M1", "--baud", "fast", "--help"}, "help", "loopback"},
      {{"-h"}, "help", ""},
      {{"--simulate", "2", "status", "-h"}, "help", "status"},  // 2 is the value of --simulate
      {{"help", "purge"}, "help", "purge"},
      {{"help", "--help"}, "help", ""},
      {{"list", "--version", "--colour"}, "--version", ""},
      {{"--", "loopback", "-M1"}, "loopback", "-M1"},
      {{"loopback", "--", "--baud"}, "loopback", "--baud"},
      {{"bridge", "--follow", "M1"}, "bridge", "M1"},  // a flag takes no value from the next word
      {{"--follow", "--help"}, "help", ""},
      {{}, "", ""},  // nothing: the caller prints the usage and exits 2
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    EXPECT_TRUE(Parse(c.words, &options, &error)) << error;
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.serial, c.serial);
  }
}

struct Printed {
  int exit;
  std::string out;
};

Printed RunPrinting(std::vector<std::string> words) {
  words.insert(words.begin(), "mirelctl");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  testing::internal::CaptureStdout();
  const int exit = RunMirelctl(static_cast<int>(argv.size()), argv.data());
  return Printed{exit, testing::internal::GetCapturedStdout()};
}

// `help CMD` and `CMD --help` print the command's own help: its synopsis, and a line for each
// option it takes (each a real option), not the whole usage.
TEST(MirelctlHelp, EachCommandHasItsOwnHelp) {
  const std::vector<std::string> known = OptionNames();
  for (const CommandEntry* command : Commands()) {
    const Printed asked = RunPrinting({"help", command->name});
    const Printed beside = RunPrinting({command->name, "--help"});
    EXPECT_EQ(asked.exit, kExitOk) << command->name;
    EXPECT_EQ(asked.out, beside.out) << command->name;
    EXPECT_EQ(asked.out.rfind(std::string("usage: mirelctl [--simulate N] ") + command->synopsis + " [OPTIONS]\n", 0), 0u)
        << asked.out;
    EXPECT_EQ(asked.out.find("Commands:"), std::string::npos) << command->name << " printed the whole usage";
    std::istringstream options(command->options);
    for (std::string option; options >> option;) {
      EXPECT_NE(std::find(known.begin(), known.end(), option), known.end()) << command->name << ": " << option;
      EXPECT_NE(asked.out.find("\n  " + option + " "), std::string::npos) << command->name << " lacks " << option;
    }
  }
  // The whole usage lists every command's synopsis and summary.
  const Printed usage = RunPrinting({"help"});
  EXPECT_EQ(usage.exit, kExitOk);
  EXPECT_EQ(usage.out, RunPrinting({"--help"}).out);
  for (const CommandEntry* command : Commands()) {
    EXPECT_NE(usage.out.find(std::string("  ") + command->synopsis), std::string::npos) << command->name;
    EXPECT_NE(usage.out.find(command->summary), std::string::npos) << command->name;
  }
}

std::string FileText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The man page (where a dash is written "\-"), the completion and the usage text name every
// command and every option the parser takes.
TEST(MirelctlDocumentation, EveryCommandAndOptionIsDocumented) {
  const struct {
    const char* document;
    std::string text;
    bool escapesDashes;
  } documents[] = {
      {"man page", FileText(MIRELCTL_MAN_PAGE), true},
      {"completion", FileText(MIRELCTL_COMPLETION), false},
      {"usage", UsageText(), false},
  };
  std::vector<std::string> names = OptionNames();
  for (const std::string& command : CommandNames()) names.push_back(command);
  for (const auto& document : documents) {
    ASSERT_FALSE(document.text.empty()) << document.document;
    for (const std::string& name : names) {
      std::string written;
      for (char c : name) written += c == '-' && document.escapesDashes ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(document.text.find(written), std::string::npos) << document.document << " lacks " << name;
    }
  }
}

// A man page line as it reads: "\fBsend\fR \fISERIAL\fR" and ".BI loopback \" SERIAL\"" become
// "send SERIAL" and "loopback SERIAL".
std::string ManText(std::string line) {
  for (const char* macro : {".BI ", ".BR ", ".B ", ".IR ", ".I "}) {
    if (line.rfind(macro, 0) == 0) line.erase(0, std::strlen(macro));
  }
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'f') {
      i += 2;  // a font change: \fB, \fI, \fR
    } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (line[i] != '"' && !(line[i] == ' ' && !text.empty() && text.back() == ' ')) {
      text += line[i];  // a macro's arguments join: ".BI loopback \" SERIAL\"" reads "loopback SERIAL"
    }
  }
  return text;
}

// The man page's list of commands gives each command with the synopsis of its help.
TEST(MirelctlDocumentation, TheManPageGivesEachCommandsSynopsis) {
  std::istringstream page(FileText(MIRELCTL_MAN_PAGE));
  std::vector<std::string> items;  // the first line of each item of the COMMANDS section
  bool inCommands = false;
  for (std::string line, previous; std::getline(page, line); previous = line) {
    if (line.rfind(".SH", 0) == 0) inCommands = line == ".SH COMMANDS";
    if (inCommands && previous == ".TP") items.push_back(ManText(line));
  }
  for (const CommandEntry* command : Commands()) {
    EXPECT_NE(std::find(items.begin(), items.end(), command->synopsis), items.end())
        << "the man page has no item '" << command->synopsis << "'";
  }
}

#if !defined(_WIN32)
// A sysfs folder of USB devices: two of the served pairs (one written in capitals), one other
// device, a root hub and an interface folder; only the node of the first device is refused.
TEST(MirelctlDeviceAccess, ServedDevicesWhoseNodeIsRefusedAreFound) {
  char root[] = "/tmp/mirelctl_sysfs_XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const struct {
    const char* folder;
    const char* vendor;
    const char* product;
    const char* bus;
    const char* address;
  } devices[] = {
      {"1-1", "0403", "8c70", "1", "4"}, {"1-2", "25E9", "03E8", "1", "5"}, {"1-3", "0403", "6001", "1", "6"},
      {"usb1", "1d6b", "0002", "1", "1"}, {"1-1:1.0", "", "", "", ""},
  };
  for (const auto& device : devices) {
    const std::string folder = std::string(root) + "/" + device.folder;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::pair<const char*, const char*> attributes[] = {
        {"idVendor", device.vendor}, {"idProduct", device.product}, {"busnum", device.bus}, {"devnum", device.address}};
    for (const auto& attribute : attributes) {
      if (*attribute.second != '\0') std::ofstream(folder + "/" + attribute.first) << attribute.second << "\n";
    }
  }
  const auto refusesTheFirst = [](const std::string& node) { return node != "/dev/bus/usb/001/004"; };
  const std::vector<BlockedDevice> blocked = FindBlockedDevices(root, "/dev/bus/usb", refusesTheFirst);
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].pair, "0403:8c70");
  EXPECT_EQ(blocked[0].node, "/dev/bus/usb/001/004");
  // Every served device may be opened: nothing to report; no sysfs at all: nothing either.
  EXPECT_TRUE(FindBlockedDevices(root, "/dev/bus/usb", [](const std::string&) { return true; }).empty());
  EXPECT_TRUE(FindBlockedDevices(std::string(root) + "/none", "/dev/bus/usb", refusesTheFirst).empty());
  const int removed = std::system((std::string("rm -rf ") + root).c_str());
  EXPECT_EQ(removed, 0);
}
#endif

TEST(MirelctlOptions, LineRateCountsEveryBitOfACharacter) {
  const struct {
    ULONG baud;
    const char* format;
    double bytesPerSecond;
  } cases[] = {
      {115200, "8N1", 11520.0},  // start, 8 data, stop: 10 bits
      {9600, "7E1", 960.0},      // start, 7 data, parity, stop: 10 bits
      {300, "8O1", 300.0 / 11},  // start, 8 data, parity, stop: 11 bits
      {250000, "8N2", 250000.0 / 11},  // start, 8 data, two stop: 11 bits
  };
  for (const auto& c : cases) {
    LineSettings line;
    line.baud = c.baud;
    ASSERT_TRUE(ParseFormat(c.format, &line));
    EXPECT_DOUBLE_EQ(LineBytesPerSecond(line), c.bytesPerSecond) << c.baud << " " << c.format;
  }
}

// One simulated device, opened and configured as the tool does it; the device either loops
// bytes back or sends what the case has put in front of it.
class MirelctlLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded first: it chooses the profile before the library's first call.
    std::string error;
    ASSERT_TRUE(LoadD2xxLibrary(LibraryKind::Simulated, &error)) << error;
    id_ = simdevices::Add("CHECK01");
    ASSERT_GT(id_, 0);
    ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
    DWORD count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(MirelSim_WaitSettled(10000), 0);
    ASSERT_TRUE(port_.Open("CHECK01"));
    LineSettings line;
    line.timeoutMs = 50;
    ASSERT_TRUE(port_.Configure(line));
  }

  // Each test has the bus to itself, also when the tests run in one process.
  void TearDown() override {
    port_.Close();
    MirelSim_Unplug(id_);
    MirelSim_WaitSettled(10000);
  }

  // The device stops looping back and sends these bytes of the pattern instead.
  void DeviceSends(std::vector<uint8_t> bytes) {
    ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
    if (!bytes.empty()) {
      ASSERT_EQ(MirelSim_Send(id_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
  }

  int id_ = 0;
  Port port_;
};

std::vector<uint8_t> PatternBytes(uint64_t count) {
  std::vector<uint8_t> bytes;
  for (uint64_t offset = 0; offset < count; ++offset) bytes.push_back(PatternByte(offset));
  return bytes;
}

TEST_F(MirelctlLoopback, ALoopbackDevicePasses) {
  EXPECT_TRUE(RunLoopback(port_.Handle(), 5000, 1000, 50));
}

TEST_F(MirelctlLoopback, EveryFaultOfTheReturnedBytesIsReported) {
  constexpr uint64_t kBytes = 200;
  constexpr uint32_t kChunk = 100;
  std::vector<uint8_t> changed = PatternBytes(kBytes);
  changed[150] ^= 0x01;
  std::vector<uint8_t> dropped = PatternBytes(kBytes + 1);
  dropped.erase(dropped.begin() + 70);
  std::vector<uint8_t> doubled = PatternBytes(kBytes);
  doubled.insert(doubled.begin() + 30, doubled[30]);
  const struct {
    const char* fault;
    std::vector<uint8_t> sent;
    const char* message;  // empty: the check passes
  } cases[] = {
      {"exact bytes", PatternBytes(kBytes), ""},
      {"one bit flipped", changed, "byte 150 came back as"},
      {"one byte lost", dropped, "byte 70 came back as"},
      {"one byte doubled", doubled, "byte 31 came back as"},
      {"nothing", {}, "0 of the 100 bytes written at offset 0 came back within 50 ms"},
      {"a short answer", PatternBytes(150), "50 of the 100 bytes written at offset 100 came back"},
  };
  for (const auto& c : cases) {
    DeviceSends(c.sent);
    testing::internal::CaptureStderr();
    const bool passed = RunLoopback(port_.Handle(), kBytes, kChunk, 50);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(passed, *c.message == '\0') << c.fault << ": " << report;
    EXPECT_NE(report.find(c.message), std::string::npos) << c.fault << ": " << report;
    // Whatever the case left unread must not leak into the next one.
    std::vector<uint8_t> rest(4096);
    uint32_t got = 0;
    ASSERT_TRUE(ReadUpTo(port_.Handle(), rest.data(), static_cast<uint32_t>(rest.size()), &got));
  }
}

// receive: the bytes on standard output, the count on standard error, and --min deciding
// whether fewer bytes than asked for are a failure.
TEST_F(MirelctlLoopback, ReceiveReportsTheCountAndHonoursTheMinimum) {
  const struct {
    uint32_t bytes, minBytes;
    int exit;
    const char* report;
  } cases[] = {
      {10, 0, kExitOk, "received 5 of 10 bytes from CHECK01"},
      {10, 5, kExitOk, "received 5 of 10 bytes from CHECK01"},
      {10, 6, kExitFailed, "only 5 bytes came, fewer than the 6 required by --min"},
      {3, 3, kExitOk, "received 3 of 3 bytes from CHECK01"},
  };
  ASSERT_TRUE(port_.Close());
  for (const auto& c : cases) {
    DeviceSends(PatternBytes(5));
    Options options;
    options.serial = "CHECK01";
    options.bytes = c.bytes;
    options.bytesGiven = true;
    options.minBytes = c.minBytes;
    options.settleMs = 0;
    options.line.timeoutMs = 50;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exit = CommandReceive(options);
    const std::string received = testing::internal::GetCapturedStdout();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit, c.exit) << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    const std::vector<uint8_t> expected = PatternBytes(std::min<uint32_t>(c.bytes, 5));
    EXPECT_EQ(received, std::string(expected.begin(), expected.end()));
    // What the case left on the device must not reach the next one.
    ASSERT_TRUE(port_.Open("CHECK01"));
    std::vector<uint8_t> rest(64);
    uint32_t got = 0;
    ASSERT_TRUE(ReadUpTo(port_.Handle(), rest.data(), static_cast<uint32_t>(rest.size()), &got));
    ASSERT_TRUE(port_.Close());
  }
}

// status and purge on a device with bytes waiting in the receive queue: status counts them,
// purge drops them and says how many, and the queue is empty afterwards.
TEST_F(MirelctlLoopback, PurgeDropsWhatStatusCounts) {
  DeviceSends(PatternBytes(5));
  DWORD queued = 0;
  for (int wait = 0; wait < 500 && queued < 5; ++wait) {
    ASSERT_EQ(D2xx().FT_GetQueueStatus(port_.Handle(), &queued), FT_OK);
    SleepMs(10);
  }
  ASSERT_EQ(queued, 5u);
  const struct {
    bool (*step)(const Port&);
    const char* report;
  } steps[] = {
      {PrintPortState, "receive queue 5 bytes"},
      {PurgePort, "CHECK01: receive and transmit queues purged, 5 received bytes dropped"},
      {PrintPortState, "receive queue 0 bytes"},
  };
  for (const auto& step : steps) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(step.step(port_));
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find(step.report), std::string::npos) << report;
  }
}

// The names in parentheses on the report's line that begins with `label`.
std::string NamesOn(const std::string& report, const std::string& label) {
  const size_t line = report.find(label);
  if (line == std::string::npos) return "(no line " + label + ")";
  const size_t open = report.find('(', line);
  return report.substr(open + 1, report.find(')', open) - open - 1);
}

// status names the modem bits and the line's error bits that the device reports (beside the
// transmitter bits of an idle line).
TEST_F(MirelctlLoopback, StatusNamesTheModemAndLineBits) {
  const char* const kErrors[] = {"overrun", "parity error", "framing error", "break"};
  const struct {
    uint8_t modem, line;
    const char* modemNames;
    std::vector<std::string> lineErrors;
  } cases[] = {
      {0x30, 0x00, "CTS, DSR", {}},
      {0x00, 0x00, "none", {}},
      {0x90, 0x12, "CTS, DCD", {"overrun", "break"}},
      {0x40, 0x0C, "RI", {"parity error", "framing error"}},
  };
  DeviceSends({});  // out of loopback, where CTS and DSR follow the host's RTS and DTR
  for (const auto& c : cases) {
    ASSERT_EQ(MirelSim_SetModemStatus(id_, c.modem, c.line), 0);
    // The status bytes come with the device's next IN packet.
    ULONG reported = 0;
    for (int wait = 0; wait < 500; ++wait) {
      ASSERT_EQ(D2xx().FT_GetModemStatus(port_.Handle(), &reported), FT_OK);
      if ((reported & 0xF0) == c.modem && (reported >> 8 & 0x1E) == c.line) break;
      SleepMs(10);
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PrintPortState(port_));
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(NamesOn(report, "modem status"), c.modemNames) << report;
    const std::string lineNames = NamesOn(report, "line status");
    for (const char* error : kErrors) {
      const bool expected = std::find(c.lineErrors.begin(), c.lineErrors.end(), error) != c.lineErrors.end();
      EXPECT_EQ(lineNames.find(error) != std::string::npos, expected) << error << ": " << report;
    }
  }
}

// The streaming loopback passes on a device in loopback and notices bytes that do not come back.
TEST_F(MirelctlLoopback, StreamingLoopbackVerifiesEveryByte) {
  const StreamResult passed = StreamLoopback(port_.Handle(), 20000, 4096, 256, 200);
  EXPECT_TRUE(passed.verified);
  EXPECT_GT(passed.seconds, 0);

  DeviceSends(PatternBytes(3000));  // loopback off: only these come back
  testing::internal::CaptureStderr();
  const StreamResult failed = StreamLoopback(port_.Handle(), 20000, 4096, 256, 200);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(failed.verified);
  EXPECT_NE(report.find("3000 of 20000 bytes came back, then none for 200 ms"), std::string::npos) << report;
}

}  // namespace
