// mirelctl: lists, watches, configures and exercises Mirel devices through the D2XX interface.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"
#include "sim_mode.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const Options&);
  bool needsSerial;
};

const Command kCommands[] = {
    {"list", CommandList, false},       {"monitor", CommandMonitor, false}, {"loopback", CommandLoopback, true},
    {"send", CommandSend, true},        {"receive", CommandReceive, true},  {"reset", CommandReset, true},
    {"version", CommandVersion, false}, {"demo", CommandDemo, false},
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "mirelctl: %s\nmirelctl --help lists the commands and options.\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return UsageError(error);
  if (options.command == "help") {
    std::printf("%s", UsageText());
    return kExitOk;
  }
  for (const Command& command : kCommands) {
    if (options.command != command.name) continue;
    if (command.needsSerial && options.serial.empty()) return UsageError(options.command + " needs a SERIAL");
    if (!command.needsSerial && !options.serial.empty()) {
      return UsageError("unexpected argument '" + options.serial + "'");
    }
    if (options.simulate != 0 && !SimMode_Start(options.simulate)) {
      std::fprintf(stderr, "mirelctl: the simulated bus refused a device\n");
      return kExitFailed;
    }
    return command.run(options);
  }
  return UsageError("unknown command '" + options.command + "'");
}
