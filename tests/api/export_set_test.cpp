// SPDX-License-Identifier: MIT
// The export set of the shared library against src/api/exports.txt, and exports.txt against
// the public declarations.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "declared_entries.h"
#include "export_list.h"

namespace {

// The names that the dynamic symbol table of a shared library defines, without versions.
// Sets `ok` to false when the symbol table cannot be read.
std::set<std::string> DefinedDynamicSymbols(const std::string& library, bool& ok) {
  std::set<std::string> names;
  const std::string command = std::string(MIREL_NM) + " -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ok = pipe != nullptr;
  if (!ok) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "address type name": the name is the last field.
    std::istringstream fields(line);
    std::string field, name;
    while (fields >> field) name = field;
    name = name.substr(0, name.find('@'));
    if (!name.empty()) names.insert(name);
  }
  ok = pclose(pipe) == 0 && !names.empty();
  return names;
}

bool IsLinkerSymbol(const std::string& name) {
  static const std::set<std::string> linkerSymbols = {"_init", "_fini", "_edata", "_end",
                                                      "__bss_start"};
  return linkerSymbols.count(name) != 0;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

}  // namespace

TEST(ExportSet, ListHoldsTheWholeSet) {
  EXPECT_EQ(86u, ReadExportList().size()) << "read from " << MIREL_EXPORTS_TXT;
}

// The SONAME the dynamic section of a shared library names, or "" when it names none.
std::string Soname(const std::string& library) {
  const std::string command = std::string(MIREL_OBJDUMP) + " -p '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string soname;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string key, value;
    if (fields >> key >> value && key == "SONAME") soname = value;
  }
  pclose(pipe);
  return soname;
}

struct LibraryCase {
  const char* path;
  const char* soname;
  bool simulatorControls;  // the simulated bus's library also exports mirelsim.h
};

void PrintTo(const LibraryCase& library, std::ostream* out) { *out << library.soname; }

class LibraryExports : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryExports, AreExactlyTheListedNamesUnderItsSoname) {
  const LibraryCase& library = GetParam();
  const auto exports = ReadExportList();
  ASSERT_FALSE(exports.empty()) << MIREL_EXPORTS_TXT;
  bool ok = false;
  const std::set<std::string> defined = DefinedDynamicSymbols(library.path, ok);
  ASSERT_TRUE(ok) << "cannot read the symbols of " << library.path;

  std::set<std::string> missing, extra;
  for (const auto& entry : exports)
    if (defined.count(entry.first) == 0) missing.insert(entry.first);
  for (const std::string& name : defined) {
    const bool simulatorControl = library.simulatorControls && name.rfind("MirelSim_", 0) == 0;
    if (exports.count(name) == 0 && !simulatorControl && !IsLinkerSymbol(name)) extra.insert(name);
  }
  EXPECT_TRUE(missing.empty()) << "not exported:" << Joined(missing);
  EXPECT_TRUE(extra.empty()) << "exported but not listed:" << Joined(extra);
  EXPECT_EQ(Soname(library.path), library.soname);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryExports,
                         ::testing::Values(LibraryCase{MIREL_SIM_LIBRARY, "libmirelusb-sim.so.1", true},
                                           LibraryCase{MIREL_LIBRARY, "libmirelusb.so.1", false}),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) {
                           return info.param.simulatorControls ? std::string("Simulated") : std::string("Real");
                         });

// Every listed name is declared in the public headers with the listed number of arguments,
// and every declared entry is listed.
TEST(ExportSet, DeclarationsHaveTheListedArgumentCounts) {
  std::map<std::string, size_t> declared;
  for (const FixedResultEntry& entry : FixedResultEntries())
    declared[entry.name] = entry.parameterCount;
  for (const DeclaredEntry& entry : WorkingEntries()) declared[entry.name] = entry.parameterCount;
  EXPECT_EQ(ReadExportList(), declared);
}
