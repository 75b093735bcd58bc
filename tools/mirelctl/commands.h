// SPDX-License-Identifier: MIT
// The commands of mirelctl. Each returns the process's exit status.
#pragma once
#include <string>
#include <vector>

#include "options.h"

// kExitDeviceLeft: the device a command served until it was stopped (bridge) left.
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitDeviceLeft = 3 };

int CommandList(const Options& options);
int CommandMonitor(const Options& options);
int CommandLoopback(const Options& options);
int CommandSend(const Options& options);
int CommandReceive(const Options& options);
int CommandReset(const Options& options);
int CommandStatus(const Options& options);
int CommandPurge(const Options& options);
int CommandVersion(const Options& options);
int CommandDemo(const Options& options);
#if defined(__linux__)
int CommandBridge(const Options& options);
#endif

// The exit status of a step that reported its own failure.
inline int ExitFor(bool worked) { return worked ? kExitOk : kExitFailed; }

struct CommandEntry {
  const char* name;
  int (*run)(const Options&);
  bool needsSerial;
  // The command's own mistakes on the command line, found before any library is loaded: empty
  // when there are none. Null: the command has no such rule.
  std::string (*misuse)(const Options&);
  // Its help (help.cpp makes the usage and `mirelctl help CMD` of these): the synopsis after
  // "mirelctl", one line for the list of commands, the options it takes (names separated by
  // spaces; those of every command are added), and what it does, in lines of the help's width.
  const char* synopsis;
  const char* summary;
  const char* options;
  const char* description;
};
// The command of that name, or null.
const CommandEntry* FindCommand(const std::string& name);
// Every command's name, "help" included.
std::vector<std::string> CommandNames();
// Every command, in the order the help lists them.
std::vector<const CommandEntry*> Commands();

// The whole of `mirelctl ARGS...`: parses the command line, loads the library it asks for, runs
// the command and returns the exit status.
int RunMirelctl(int argc, char** argv);

// Loads the library that the options ask for (the simulated one for --simulate and demo) and,
// with --simulate, puts the devices on its bus. Reports and returns false when that fails.
bool UseLibrary(const Options& options);

// Reports a mistake on the command line with the synopsis and returns kExitUsage.
int UsageError(const std::string& message);
