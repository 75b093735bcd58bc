// SPDX-License-Identifier: MIT
#include "help.h"

#include <sstream>
#include <vector>

#include "options.h"

namespace {

constexpr size_t kSynopsisColumn = 25;  // where the summaries of the list of commands begin

std::vector<std::string> Words(const char* text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string UsageText() {
  std::string text =
      "usage: mirelctl [--simulate N] COMMAND [SERIAL] [OPTIONS]\n"
      "       mirelctl help [COMMAND] | COMMAND --help | --version\n"
      "\n"
      "Commands:\n";
  for (const CommandEntry* command : Commands()) {
    std::string line = std::string("  ") + command->synopsis;
    if (line.size() + 1 > kSynopsisColumn + 2) {
      text += line + "\n";
      line.clear();
    }
    line.resize(kSynopsisColumn + 2, ' ');
    text += line + command->summary + "\n";
  }
  text += "\nOptions (--name value or --name=value):\n" + OptionHelp() +
          "\n"
          "Exit status: 0 when everything worked, 1 when a D2XX call failed, the data did not\n"
          "verify or fewer bytes than --min came, 2 for a mistake on the command line, 3 when\n"
          "the device that bridge served left.\n";
  return text;
}

std::string CommandHelp(const CommandEntry& command) {
  std::string text = std::string("usage: mirelctl [--simulate N] ") + command.synopsis + " [OPTIONS]\n\n" +
                     command.description + "\nOptions:\n";
  text += OptionHelp(Words(command.options));
  return text + CommonOptionHelp();
}
