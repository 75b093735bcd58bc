// SPDX-License-Identifier: MIT
// each_case.exe [--own-bus] PROGRAM [FILTER [RUNS]]: runs every case of the GoogleTest program
// PROGRAM (those that match the filter) in a process of its own, as the Linux build's ctest does,
// since the library's module state lasts as long as its process; RUNS times over (once by default,
// and up to a case's first failed run), for a case that meets a race whose moment differs from run
// to run. Between two runs it waits until the devices of the last one have left the emulated
// driver's bus; with --own-bus the program's devices are on a simulated bus of its own process
// (MirelUsb-sim.dll), which ends with it, and nothing is waited for. Exits 0 when every run passed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mirelsim.h"
#include "run_command.h"

namespace {

// The full names of the cases that --gtest_list_tests prints: "Suite." lines, then indented case
// lines; a comment after either ("# GetParam() = ...") is not part of the name.
std::vector<std::string> CaseNames(const std::string& listing) {
  std::vector<std::string> names;
  std::string suite;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    at = end + 1;
    line = line.substr(0, line.find_first_of("#\r"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ' ') {
      suite = line;
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool ownBus = argc >= 2 && std::wstring(argv[1]) == L"--own-bus";
  if (ownBus) {
    --argc;
    ++argv;
  }
  const int runs = argc == 4 ? _wtoi(argv[3]) : 1;
  if (argc < 2 || argc > 4 || runs < 1) {
    std::fprintf(stderr, "usage: each_case [--own-bus] PROGRAM [FILTER [RUNS]]\n");
    return 2;
  }
  const std::wstring program = Quoted(argv[1]);
  const std::wstring filter = argc >= 3 ? std::wstring(L" --gtest_filter=") + argv[2] : L"";
  std::string listing;
  if (RunCommand(program + L" --gtest_list_tests" + filter, &listing) != 0) {
    std::fprintf(stderr, "each_case: listing the cases failed\n");
    return 1;
  }
  std::vector<std::string> failed;
  const std::vector<std::string> names = CaseNames(listing);
  for (const std::string& name : names) {
    // A case's first failed run ends its runs: the others would tell nothing more.
    for (int run = 0; run < runs && (failed.empty() || failed.back() != name); ++run) {
      if (RunCommand(program + L" --gtest_filter=" + Wide(name)) != 0) failed.push_back(name);
      if (!ownBus && MirelSim_WaitSettled(10000) != 0) std::fprintf(stderr, "each_case: the bus did not settle after %s\n", name.c_str());
    }
  }
  std::printf("each_case: %u cases, up to %u runs each, %u failed\n", static_cast<unsigned>(names.size()),
              static_cast<unsigned>(runs), static_cast<unsigned>(failed.size()));
  for (const std::string& name : failed) std::printf("  failed: %s\n", name.c_str());
  return names.empty() || !failed.empty() ? 1 : 0;
}
