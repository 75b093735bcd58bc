// SPDX-License-Identifier: MIT
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct FormatCode {
  char letter;
  UCHAR code;
};
constexpr FormatCode kParities[] = {{'N', FT_PARITY_NONE}, {'O', FT_PARITY_ODD}, {'E', FT_PARITY_EVEN},
                                    {'M', FT_PARITY_MARK}, {'S', FT_PARITY_SPACE}};

struct FlowName {
  const char* name;
  USHORT code;
  const char* description;
};
constexpr FlowName kFlows[] = {{"none", FT_FLOW_NONE, "no flow control"},
                               {"rtscts", FT_FLOW_RTS_CTS, "RTS/CTS flow control"},
                               {"dtrdsr", FT_FLOW_DTR_DSR, "DTR/DSR flow control"},
                               {"xonxoff", FT_FLOW_XON_XOFF, "XON/XOFF flow control"}};

// A whole decimal number within [low, high], into any 32-bit unsigned type (ULONG is unsigned long
// on Windows and unsigned int elsewhere).
template <typename Unsigned>
bool ParseNumber(const char* text, uint32_t low, uint32_t high, Unsigned* value) {
  static_assert(sizeof(Unsigned) == 4, "a 32-bit number");
  if (text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<Unsigned>(parsed);
  return true;
}

// One --name value option: where its value goes and, for numbers, the range it must lie in. A
// flag takes no value: apply is given none.
struct OptionRule {
  const char* name;
  bool (*apply)(const char* value, Options* options);
  bool takesValue = true;
};

constexpr uint32_t kMaxBytes = 1u << 30;
constexpr uint32_t kAny = 0xFFFFFFFFu;

bool SetBytes(const char* value, Options* options) {
  options->bytesGiven = ParseNumber(value, 1, kMaxBytes, &options->bytes);
  return options->bytesGiven;
}

bool SetText(const char* value, Options* options) {
  options->text = value;
  return true;
}

bool SetFile(const char* value, Options* options) {
  options->file = value;
  return !options->file.empty();
}

const OptionRule kOptionRules[] = {
    {"--baud", [](const char* v, Options* o) { return ParseNumber(v, 1, kAny, &o->line.baud); }},
    {"--format", [](const char* v, Options* o) { return ParseFormat(v, &o->line); }},
    {"--flow", [](const char* v, Options* o) { return ParseFlow(v, &o->line.flow); }},
    {"--timeout", [](const char* v, Options* o) { return ParseNumber(v, 0, kAny, &o->line.timeoutMs); }},
    {"--bytes", SetBytes},
    {"--min", [](const char* v, Options* o) { return ParseNumber(v, 0, kMaxBytes, &o->minBytes); }},
    {"--chunk", [](const char* v, Options* o) { return ParseNumber(v, 1, kMaxBytes, &o->chunk); }},
    {"--text", SetText},
    {"--file", SetFile},
    {"--seconds", [](const char* v, Options* o) { return ParseNumber(v, 0, 86400, &o->seconds); }},
    {"--settle", [](const char* v, Options* o) { return ParseNumber(v, 0, 60000, &o->settleMs); }},
    // 127: as many devices as one USB bus can address.
    {"--simulate", [](const char* v, Options* o) { return ParseNumber(v, 1, 127, &o->simulate); }},
    {"--link", [](const char* v, Options* o) { return !(o->link = v).empty(); }},
    {"--follow", [](const char*, Options* o) { return o->follow = true; }, false},
};

const OptionRule* FindOption(const char* name) {
  for (const OptionRule& rule : kOptionRules) {
    if (std::strcmp(rule.name, name) == 0) return &rule;
  }
  return nullptr;
}

}  // namespace

bool ParseFormat(const std::string& text, LineSettings* line) {
  if (text.size() != 3 || (text[0] != '7' && text[0] != '8') || (text[2] != '1' && text[2] != '2')) return false;
  for (const FormatCode& parity : kParities) {
    if (parity.letter == text[1]) {
      line->wordLength = text[0] == '8' ? FT_BITS_8 : FT_BITS_7;
      line->parity = parity.code;
      line->stopBits = text[2] == '1' ? FT_STOP_BITS_1 : FT_STOP_BITS_2;
      return true;
    }
  }
  return false;
}

bool ParseFlow(const std::string& text, USHORT* flow) {
  for (const FlowName& entry : kFlows) {
    if (text == entry.name) {
      *flow = entry.code;
      return true;
    }
  }
  return false;
}

std::string DescribeFormat(const LineSettings& line) {
  std::string format = std::to_string(line.wordLength);
  for (const FormatCode& parity : kParities) {
    if (parity.code == line.parity) format += parity.letter;
  }
  return format + (line.stopBits == FT_STOP_BITS_2 ? '2' : '1');
}

std::string DescribeFlow(USHORT flow) {
  for (const FlowName& entry : kFlows) {
    if (entry.code == flow) return entry.description;
  }
  return "";
}

std::string DescribeLine(const LineSettings& line) {
  return std::to_string(line.baud) + " baud, " + DescribeFormat(line) + ", " + DescribeFlow(line.flow) +
         ", timeouts " + std::to_string(line.timeoutMs) + " ms";
}

namespace {

// -h, --help or --version anywhere among the options (not as another option's value) gives
// "help" or "--version"; else null.
const char* HelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word == "-h" || word == "--help") return "help";
    if (word == "--version") return "--version";
    const OptionRule* rule = FindOption(word.c_str());
    if (word.find('=') == std::string::npos && rule != nullptr && rule->takesValue) ++i;
  }
  return nullptr;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  // Help and version win over everything else on the line, mistakes included, as for other tools.
  if (const char* command = HelpOrVersion(argc, argv)) {
    options->command = command;
    return true;
  }
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (!options->command.empty() && !options->serial.empty()) {
        *error = "unexpected argument '" + word + "'";
        return false;
      }
      (options->command.empty() ? options->command : options->serial) = word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // "--baud=9600" carries its value after the first '='; "--baud 9600" in the next word.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionRule* rule = FindOption(name.c_str());
    if (rule == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
      rule->apply(nullptr, options);
      continue;
    }
    if (equals == std::string::npos && i + 1 >= argc) {
      *error = name + " needs a value";
      return false;
    }
    const std::string value = equals != std::string::npos ? word.substr(equals + 1) : argv[++i];
    if (!rule->apply(value.c_str(), options)) {
      *error = "invalid value '" + value + "' for " + name;
      return false;
    }
  }
  return true;
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names = {"--help", "-h", "--version"};
  for (const OptionRule& rule : kOptionRules) names.push_back(rule.name);
  return names;
}

const char* UsageText() {
  return "usage: mirelctl [--simulate N] COMMAND [SERIAL] [OPTIONS]\n"
         "       mirelctl -h | --help | --version\n"
         "\n"
         "Commands:\n"
         "  list                     the ready devices: index, serial number, flags\n"
         "  monitor [--seconds N]    print each device that arrives or leaves, until Ctrl-C\n"
         "  loopback SERIAL          write a pattern and verify that it comes back\n"
         "  send SERIAL (--text T | --file F)\n"
         "                           write the text or the file's bytes to the device\n"
         "  receive SERIAL --bytes N [--min M]\n"
         "                           write what the device sends to standard output\n"
         "  reset SERIAL             reset the device\n"
         "  status SERIAL            modem and line status, queues, latency timer\n"
         "  purge SERIAL             empty the receive and transmit queues\n"
         "  version                  the tool's and the library's version\n"
         "  demo                     a tour of the simulated bus\n"
         "  bridge SERIAL [--link PATH] [--follow]\n"
         "                           the device as a serial port: a pseudo-terminal (Linux)\n"
         "\n"
         "Options (--name value or --name=value):\n"
         "  --baud N          rate in bits per second (115200)\n"
         "  --format DPS      data bits 7|8, parity N|O|E|M|S, stop bits 1|2 (8N1)\n"
         "  --flow F          none|rtscts|dtrdsr|xonxoff (none)\n"
         "  --timeout MS      read and write timeout (500)\n"
         "  --bytes N         loopback: bytes to move (1048576); receive: at most N bytes\n"
         "  --min M           receive: fail when fewer than M bytes came (0)\n"
         "  --chunk N         bytes per write (4096, the device's transfer size)\n"
         "  --text T          send: the text to write\n"
         "  --file F          send: the file whose bytes to write\n"
         "  --seconds N       monitor: stop after N seconds (0: at Ctrl-C)\n"
         "  --settle MS       extra time given to devices to appear after start-up (0)\n"
         "  --simulate N      put N loopback devices MIREL0001... on the simulated bus\n"
         "  --link PATH       bridge: make PATH a symbolic link to the terminal\n"
         "  --follow          bridge: wait for the device to come back when it leaves\n"
         "  -h, --help        this text\n"
         "  --version         the tool's version\n"
         "\n"
         "Exit status: 0 when everything worked, 1 when a D2XX call failed, the data did not\n"
         "verify or fewer bytes than --min came, 2 for a mistake on the command line, 3 when\n"
         "the device that bridge served left.\n";
}

double LineBytesPerSecond(const LineSettings& line) {
  const unsigned stopBits = line.stopBits == FT_STOP_BITS_2 ? 2u : 1u;
  const unsigned bits = 1u + line.wordLength + (line.parity != FT_PARITY_NONE ? 1u : 0u) + stopBits;
  return static_cast<double>(line.baud) / bits;
}
