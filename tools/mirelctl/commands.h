// The commands of mirelctl. Each returns the process's exit status.
#pragma once
#include <string>
#include <vector>

#include "options.h"

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

int CommandList(const Options& options);
int CommandMonitor(const Options& options);
int CommandLoopback(const Options& options);
int CommandSend(const Options& options);
int CommandReceive(const Options& options);
int CommandReset(const Options& options);
int CommandVersion(const Options& options);
int CommandDemo(const Options& options);

// The exit status of a step that reported its own failure.
inline int ExitFor(bool worked) { return worked ? kExitOk : kExitFailed; }

struct CommandEntry {
  const char* name;
  int (*run)(const Options&);
  bool needsSerial;
};
// The command of that name, or null.
const CommandEntry* FindCommand(const std::string& name);
// Every command's name, "help" included.
std::vector<std::string> CommandNames();

// Reports a mistake on the command line with the synopsis and returns kExitUsage.
int UsageError(const std::string& message);
