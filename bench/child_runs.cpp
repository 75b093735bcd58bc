// SPDX-License-Identifier: MIT
#include "child_runs.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The text a child wrote to the pipe until it closed it.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  // read returns 0 once every write end of the pipe is closed, which is why RunChild closes its
  // own copy before calling this; a read error also ends the loop and keeps the text so far.
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  return text;
}

// Lines that do not start with "result " are skipped, so a child may print other text too. "result
// cpu=0.5 threads=4" gives cpu 0.5 and threads 4; a repeated name keeps its last value.
ChildResult ParseResult(const std::string& output) {
  ChildResult result;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("result ", 0) != 0) continue;
    std::istringstream words(line.substr(7));
    for (std::string word; words >> word;) {
      const size_t equals = word.find('=');
      if (equals != std::string::npos) result[word.substr(0, equals)] = std::atof(word.c_str() + equals + 1);
    }
  }
  return result;
}

}  // namespace

ProcessFigures ReadProcessFigures() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  ProcessFigures figures;
  figures.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  figures.contextSwitches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
  return figures;
}

ProcessFigures operator-(const ProcessFigures& after, const ProcessFigures& before) {
  return ProcessFigures{after.cpuSeconds - before.cpuSeconds, after.contextSwitches - before.contextSwitches};
}

uint32_t ThreadCount() {
  uint32_t count = 0;
  // The kernel keeps one entry here per live thread, the calling one included.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // atof skips the padding after the six-character label and stops at the unit: "20480 kB"
    // becomes 20.
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;  // given in kB
  }
  return 0;
}

void PrintResult(const ChildResult& result) {
  std::printf("result");
  // Names must hold no space or '=', since ParseResult splits on both.
  for (const auto& figure : result) std::printf(" %s=%.9g", figure.first.c_str(), figure.second);
  std::printf("\n");
  std::fflush(stdout);
}

ChildResult RunChild(const std::vector<std::string>& arguments, const std::string& profile) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> words = {self, "--child"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until execv.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // The variable changes in the child alone; an empty profile also removes a value inherited
    // from the parent.
    if (profile.empty()) {
      unsetenv("MIRELUSB_D2XX");
    } else {
      setenv("MIRELUSB_D2XX", profile.c_str(), 1);
    }
    execv(self.c_str(), argv.data());
    // Reached when execv fails; the nonzero status makes the parent return an empty result.
    _exit(127);
  }
  close(out[1]);
  // Reading comes before waitpid: a child that filled the pipe would block and never exit.
  const std::string output = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal or leaving with a nonzero status loses its figures, even if it
  // printed them.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return ParseResult(output);
}

ChildResult Median(const std::vector<ChildResult>& runs) {
  std::map<std::string, std::vector<double>> values;
  for (const ChildResult& run : runs) {
    for (const auto& figure : run) values[figure.first].push_back(figure.second);
  }
  ChildResult median;
  for (auto& entry : values) {
    std::vector<double>& v = entry.second;
    std::sort(v.begin(), v.end());
    // An odd count takes the middle value (1, 3, 5 gives 3), an even one the mean of the middle
    // two (1, 2, 4, 9 gives 3).
    median[entry.first] = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  return median;
}

ChildResult MedianOfRuns(int runs, const std::vector<std::string>& arguments, const std::string& profile) {
  std::vector<ChildResult> results;
  for (int i = 0; i < runs; ++i) {
    ChildResult result = RunChild(arguments, profile);
    // A child that exits well but prints no figures counts as failed too, and the remaining runs
    // are not started.
    if (result.empty()) return {};
    results.push_back(std::move(result));
  }
  return Median(results);
}

BenchOptions ReadBenchOptions(int argc, char** argv, std::vector<int> devices) {
  return BenchOptions{static_cast<int>(OptionValue(argc, argv, "runs", 3)), OptionValue(argc, argv, "seconds", 3),
                      OptionList(argc, argv, "devices", std::move(devices)), OptionText(argc, argv, "only", "")};
}

bool ReadChildArguments(int argc, char** argv, ChildArguments* arguments) {
  // Five words including the program's name, so RunChild has to be given exactly kind, count and
  // seconds.
  if (argc != 5 || std::strcmp(argv[1], "--child") != 0) return false;
  *arguments = ChildArguments{argv[2], std::atoi(argv[3]), std::atof(argv[4])};
  return true;
}

std::string OptionText(int argc, char** argv, const char* name, const std::string& fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    // The first match wins. The prefix includes '=', so "--runs=5" yields "5" and a bare "--runs"
    // is ignored.
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  }
  return fallback;
}

double OptionValue(int argc, char** argv, const char* name, double fallback) {
  const std::string text = OptionText(argc, argv, name, "");
  // "--name=" with nothing after it counts as absent; text that is no number gives 0.
  return text.empty() ? fallback : std::atof(text.c_str());
}

std::vector<int> OptionList(int argc, char** argv, const char* name, std::vector<int> fallback) {
  const std::string text = OptionText(argc, argv, name, "");
  if (text.empty()) return fallback;
  std::vector<int> list;
  std::istringstream items(text);
  // "1,16,127" gives three numbers; an empty item between commas becomes 0.
  for (std::string item; std::getline(items, item, ',');) list.push_back(std::atoi(item.c_str()));
  return list;
}

double Figure(const ChildResult& result, const char* name) {
  auto found = result.find(name);
  return found == result.end() ? 0 : found->second;
}
