// SPDX-License-Identifier: MIT
// mirelctl's help, made from the tables of the commands (commands.cpp) and of the options
// (options.cpp), so that each text is written once.
#pragma once
#include <string>

#include "commands.h"

// The whole usage: synopsis, commands, options, exit statuses (mirelctl --help).
std::string UsageText();
// One command's usage, what it does and the options it takes (mirelctl help CMD, CMD --help).
std::string CommandHelp(const CommandEntry& command);
