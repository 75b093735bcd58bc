// SPDX-License-Identifier: MIT
#include "export_list.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

std::map<std::string, size_t> ReadExportList() {
  std::map<std::string, size_t> exports;
  std::ifstream file(MIREL_EXPORTS_TXT);
  std::string line;
  while (std::getline(file, line)) {
    // Lines that do not begin with a letter are comments or empty.
    if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream fields(line);
    std::string name;
    size_t arguments = 0;
    fields >> name;
    // A count that does not read gives a value no declaration has, so the comparison fails.
    if (!(fields >> arguments)) arguments = SIZE_MAX;
    exports[name] = arguments;
  }
  return exports;
}
