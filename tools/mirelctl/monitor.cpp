// SPDX-License-Identifier: MIT
// `mirelctl monitor`: polls the device list and prints each device that arrives or leaves.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "device_list.h"
#include "progress.h"
#include "status.h"

namespace {

constexpr uint32_t kPollMs = 50;

// A signal handler may portably write little more than a volatile sig_atomic_t, so the handler
// only raises this flag. The loop reads it between polls, which lets Ctrl-C end the monitor
// through its normal closing line.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// std::set_difference needs both inputs sorted. Duplicates are kept and counted: with two "(none)"
// entries before and three now, exactly one arrival is printed.
std::vector<std::string> SortedSerials(const std::vector<ListedDevice>& devices) {
  std::vector<std::string> serials;
  for (const ListedDevice& device : devices) serials.push_back(device.serial.empty() ? "(none)" : device.serial);
  std::sort(serials.begin(), serials.end());
  return serials;
}

// Prints, with the time since the start, each serial that is in `now` but not in `before`.
void PrintChanges(const std::vector<std::string>& before, const std::vector<std::string>& now, char sign,
                  const char* what, double seconds) {
  std::vector<std::string> changed;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(changed));
  for (const std::string& serial : changed) std::printf("[%8.3f s] %c %s %s\n", seconds, sign, serial.c_str(), what);
}

}  // namespace

int CommandMonitor(const Options& options) {
  std::signal(SIGINT, OnInterrupt);
  if (options.seconds != 0) {
    std::printf("Watching the device list for %lu s\n", static_cast<unsigned long>(options.seconds));
  } else {
    std::printf("Watching the device list; Ctrl-C stops\n");
  }
  std::fflush(stdout);
  const Stopwatch watch;
  // Starts empty, so the first round reports each device that is already listed as arrived.
  std::vector<std::string> known;
  while (g_interrupted == 0 && (options.seconds == 0 || watch.Seconds() < options.seconds)) {
    std::vector<ListedDevice> devices;
    const FT_STATUS status = ReadDeviceList(&devices);
    if (status != FT_OK) return ExitFor(Failed("reading the device list", status));
    const std::vector<std::string> now = SortedSerials(devices);
    PrintChanges(known, now, '+', "arrived", watch.Seconds());
    // Swapping the two lists turns the same difference into the serials that were known and are
    // now gone.
    PrintChanges(now, known, '-', "left", watch.Seconds());
    // Flushed every round, so that a reader of piped output sees a change at once.
    std::fflush(stdout);
    known = now;
    SleepMs(kPollMs);
  }
  std::printf("%zu device%s listed when the monitor stopped\n", known.size(), known.size() == 1 ? "" : "s");
  return kExitOk;
}
