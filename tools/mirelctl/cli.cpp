// SPDX-License-Identifier: MIT
// The command line of mirelctl from start to end, apart from the process around it: tests run
// it as a person runs the program.
#include <cstdio>
#include <string>

#include "commands.h"
#include "help.h"
#include "options.h"
#include "status.h"

namespace {

// mirelctl help [COMMAND]: the whole usage, or the command's.
int Help(const std::string& subject) {
  if (subject.empty() || subject == "help") {
    std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  const CommandEntry* command = FindCommand(subject);
  if (command == nullptr) return UsageError("unknown command '" + subject + "'");
  std::fputs(CommandHelp(*command).c_str(), stdout);
  return kExitOk;
}

}  // namespace

int RunMirelctl(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return UsageError(error);
  if (options.command.empty()) {
    std::fputs(UsageText().c_str(), stderr);
    return kExitUsage;
  }
  if (options.command == "help") return Help(options.serial);
  if (options.command == "--version") {
    std::printf("mirelctl %s\n", MIRELCTL_VERSION);
    return kExitOk;
  }
  const CommandEntry* command = FindCommand(options.command);
  if (command == nullptr) return UsageError("unknown command '" + options.command + "'");
  if (command->needsSerial && options.serial.empty()) return UsageError(options.command + " needs a SERIAL");
  if (!command->needsSerial && !options.serial.empty()) return UsageError("unexpected argument '" + options.serial + "'");
  if (command->misuse != nullptr) {
    const std::string misuse = command->misuse(options);
    if (!misuse.empty()) return UsageError(misuse);
  }
  // version loads the library itself, after printing the tool's own version.
  if (command->run != CommandVersion && !UseLibrary(options)) return kExitFailed;
  return command->run(options);
}
