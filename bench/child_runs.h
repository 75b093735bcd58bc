// SPDX-License-Identifier: MIT
// What the scale benchmarks share: each configuration runs in a child process of its own (the
// program started again with --child), so that the D2XX profile, the threads and the memory it
// reports are that configuration's alone, and the parent sets the figures side by side. A child
// prints one line "result name=value ...", which the parent reads back.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The process's own figures, read from getrusage and /proc/self.
struct ProcessFigures {
  double cpuSeconds = 0;       // user and system time of every thread
  double contextSwitches = 0;  // voluntary and involuntary, of every thread
};
ProcessFigures ReadProcessFigures();
// The figures of `after` less those of `before`.
ProcessFigures operator-(const ProcessFigures& after, const ProcessFigures& before);
// The threads the process has now.
uint32_t ThreadCount();
// The process's resident memory now, in MiB.
double ResidentMiB();

using ChildResult = std::map<std::string, double>;

// Prints the child's result line: "result name=value ...".
void PrintResult(const ChildResult& result);
// Starts this program again with `arguments` (after "--child"), with MIRELUSB_D2XX set to
// `profile` (not set when empty), and reads its result line; empty when the child failed, with
// what it said on standard error passed on.
ChildResult RunChild(const std::vector<std::string>& arguments, const std::string& profile);
// The median of each figure over the runs that gave one.
ChildResult Median(const std::vector<ChildResult>& runs);
// Runs the child `runs` times and gives the medians; empty when any run failed.
ChildResult MedianOfRuns(int runs, const std::vector<std::string>& arguments, const std::string& profile);

// What every scale benchmark's command line says: --runs=N (3), --seconds=S (3),
// --devices=a,b,c (the benchmark's own counts), --only=part (every part).
struct BenchOptions {
  int runs;
  double seconds;
  std::vector<int> devices;
  std::string only;
};
BenchOptions ReadBenchOptions(int argc, char** argv, std::vector<int> devices);

// A child's command line: --child kind count seconds; false when the program is not a child.
struct ChildArguments {
  std::string kind;
  int count = 0;
  double seconds = 0;
};
bool ReadChildArguments(int argc, char** argv, ChildArguments* arguments);

// The command line's value of --name=value, or `fallback`.
std::string OptionText(int argc, char** argv, const char* name, const std::string& fallback);
// The same as a number.
double OptionValue(int argc, char** argv, const char* name, double fallback);
// The command line's list --name=a,b,c of numbers, or `fallback`.
std::vector<int> OptionList(int argc, char** argv, const char* name, std::vector<int> fallback);
// The value of a figure, 0 when the child did not give it.
double Figure(const ChildResult& result, const char* name);
