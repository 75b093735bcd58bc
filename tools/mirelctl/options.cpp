// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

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
  // With 32 bits in the target and `high` a uint32_t, a value that passes the range check cannot
  // be cut by the cast.
  static_assert(sizeof(Unsigned) == 4, "a 32-bit number");
  // strtoull by itself would skip leading blanks and accept a sign, turning "-1" into a huge
  // number. Asking for a digit first refuses those and the empty string.
  if (text[0] < '0' || text[0] > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error has to be
  // wiped first.
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // "12x" leaves `end` at the x and is refused, and a number too long for 64 bits sets errno.
  // *value is written only after all the checks pass.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<Unsigned>(parsed);
  return true;
}

// One --name value option: where its value goes, what the help calls the value and says of the
// option, and what a refusal says is accepted. A number lies in [low, high] and goes to `number`;
// any other value goes to `apply`. A flag takes no value (valueName null): apply is given none.
struct OptionRule {
  const char* name;
  const char* valueName;  // "N"; null for a flag
  const char* help;       // one line of the help
  bool (*apply)(const char* value, Options* options);
  void (*number)(uint32_t value, Options* options);
  uint32_t low;
  uint32_t high;
  const char* accepted;   // what a refused value should have been, for values that are not numbers
};

constexpr uint32_t kMaxBytes = 1u << 30;
constexpr uint32_t kAny = 0xFFFFFFFFu;
// 127: as many devices as one USB bus can address.
constexpr uint32_t kMaxSimulated = 127;

// An empty text is accepted here, whereas SetFile refuses an empty name.
bool SetText(const char* value, Options* options) {
  options->text = value;
  return true;
}

bool SetFile(const char* value, Options* options) {
  options->file = value;
  return !options->file.empty();
}

const OptionRule kOptionRules[] = {
    {"--baud", "N", "rate in bits per second (115200)", nullptr,
     [](uint32_t v, Options* o) { o->line.baud = v; }, 1, kAny, nullptr},
    {"--format", "DPS", "data bits 7|8, parity N|O|E|M|S, stop bits 1|2 (8N1)",
     [](const char* v, Options* o) { return ParseFormat(v, &o->line); }, nullptr, 0, 0,
     "data bits 7 or 8, parity N, O, E, M or S, stop bits 1 or 2, as in 8N1"},
    {"--flow", "F", "none|rtscts|dtrdsr|xonxoff (none)", [](const char* v, Options* o) { return ParseFlow(v, &o->line.flow); },
     nullptr, 0, 0, "none, rtscts, dtrdsr or xonxoff"},
    {"--timeout", "MS", "read and write timeout (500)", nullptr, [](uint32_t v, Options* o) { o->line.timeoutMs = v; },
     0, kAny, nullptr},
    {"--bytes", "N", "loopback: bytes to move (1048576); receive: at most N bytes", nullptr,
     [](uint32_t v, Options* o) {
       o->bytes = v;
       o->bytesGiven = true;
     },
     1, kMaxBytes, nullptr},
    {"--min", "M", "receive: fail when fewer than M bytes came (0)", nullptr,
     [](uint32_t v, Options* o) { o->minBytes = v; }, 0, kMaxBytes, nullptr},
    {"--chunk", "N", "bytes per write (4096, the device's transfer size)", nullptr,
     [](uint32_t v, Options* o) { o->chunk = v; }, 1, kMaxBytes, nullptr},
    {"--text", "T", "send: the text to write", SetText, nullptr, 0, 0, "any text"},
    {"--file", "F", "send: the file whose bytes to write", SetFile, nullptr, 0, 0, "a file's path"},
    {"--seconds", "N", "monitor: stop after N seconds (0: at Ctrl-C)", nullptr,
     [](uint32_t v, Options* o) { o->seconds = v; }, 0, 86400, nullptr},
    {"--settle", "MS", "extra time given to devices to appear after start-up (0)", nullptr,
     [](uint32_t v, Options* o) { o->settleMs = v; }, 0, 60000, nullptr},
    {"--simulate", "N", "put N loopback devices MIREL0001... on the simulated bus", nullptr,
     [](uint32_t v, Options* o) { o->simulate = v; }, 1, kMaxSimulated, nullptr},
    {"--link", "PATH", "bridge: make PATH a symbolic link to the terminal",
     [](const char* v, Options* o) { return !(o->link = v).empty(); }, nullptr, 0, 0, "a path"},
    {"--follow", nullptr, "bridge: wait for the device to come back when it leaves",
     [](const char*, Options* o) { return o->follow = true; }, nullptr, 0, 0, nullptr},
};

// The options every command takes, after its own in its help.
const char* const kCommonOptions[] = {"--simulate", "--settle"};

// The match is exact: case counts and shortened names are not found. The pointer refers to the
// static table, so it stays valid.
const OptionRule* FindOption(const char* name) {
  for (const OptionRule& rule : kOptionRules) {
    if (std::strcmp(rule.name, name) == 0) return &rule;
  }
  return nullptr;
}

bool Apply(const OptionRule& rule, const char* value, Options* options) {
  if (rule.number == nullptr) return rule.apply(value, options);
  uint32_t number = 0;
  if (!ParseNumber(value, rule.low, rule.high, &number)) return false;
  rule.number(number, options);
  return true;
}

std::string Accepted(const OptionRule& rule) {
  if (rule.number == nullptr) return std::string("give ") + rule.accepted;
  return "give a whole number from " + std::to_string(rule.low) + " to " + std::to_string(rule.high);
}

// "  --baud N          rate in bits per second (115200)\n"
std::string HelpLine(const std::string& written, const char* help) {
  std::string line = "  " + written;
  line.resize(std::max<size_t>(line.size() + 1, 20), ' ');
  return line + help + "\n";
}

}  // namespace

std::string OptionHelp(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    const OptionRule* rule = FindOption(name.c_str());
    if (rule != nullptr) text += HelpLine(name + (rule->valueName ? std::string(" ") + rule->valueName : ""), rule->help);
  }
  return text;
}

std::string OptionHelp() {
  std::vector<std::string> names;
  for (const OptionRule& rule : kOptionRules) names.push_back(rule.name);
  return OptionHelp(names) + HelpLine("-h, --help", "this text; COMMAND --help: the command's") +
         HelpLine("--version", "the tool's version");
}

std::string CommonOptionHelp() {
  return OptionHelp(std::vector<std::string>(std::begin(kCommonOptions), std::end(kCommonOptions))) +
         HelpLine("-h, --help", "this text");
}

// The length is checked before any character is read, and *line changes only once the parity
// letter has been found too. "7E1" gives seven data bits, even parity and one stop bit; "8n1" is
// refused because the letters are upper case.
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
// "help" or "--version", and *subject the first word that is not an option (the command whose
// help is asked for); else null.
const char* HelpOrVersion(int argc, char** argv, std::string* subject) {
  const char* found = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word == "-h" || word == "--help") found = found ? found : "help";
    if (word == "--version") found = found ? found : "--version";
    if (subject->empty() && (word.size() < 2 || word[0] != '-')) *subject = word;
    const OptionRule* rule = FindOption(word.c_str());
    if (word.find('=') == std::string::npos && rule != nullptr && rule->valueName != nullptr) ++i;
  }
  return found;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  // Help and version win over everything else on the line, mistakes included, as for other tools.
  std::string subject;
  if (const char* command = HelpOrVersion(argc, argv, &subject)) {
    options->command = command;
    // The help of the command beside it; "mirelctl help --help" is the whole usage.
    if (options->command == "help" && subject != "help") options->serial = subject;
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
    if (rule->valueName == nullptr) {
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
    if (!Apply(*rule, value.c_str(), options)) {
      *error = "invalid value '" + value + "' for " + name + ": " + Accepted(*rule);
      return false;
    }
  }
  return true;
}

std::vector<std::string> OptionNames() {
  // These three are handled by HelpOrVersion and have no entry in the table, so they are added by
  // hand.
  std::vector<std::string> names = {"--help", "-h", "--version"};
  for (const OptionRule& rule : kOptionRules) names.push_back(rule.name);
  return names;
}

double LineBytesPerSecond(const LineSettings& line) {
  const unsigned stopBits = line.stopBits == FT_STOP_BITS_2 ? 2u : 1u;
  const unsigned bits = 1u + line.wordLength + (line.parity != FT_PARITY_NONE ? 1u : 0u) + stopBits;
  return static_cast<double>(line.baud) / bits;
}
