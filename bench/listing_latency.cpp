// SPDX-License-Identifier: MIT
// Measures how long a host's listing takes (FT_CreateDeviceInfoList, then FT_GetDeviceInfoList of
// every device) on the simulated bus with two devices: idle, and while another thread opens and
// closes one of them over and over. The host lists once a millisecond, so that the listings
// sample the whole run. Each profile runs in a process of its own (the profile is read once per
// process), one after the other in one run; prints the median, the 99th percentile and the
// longest listing of each.
//   listing_latency [LISTINGS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ftd2xx.h"
#include "support/sim_devices.h"

namespace {

using Clock = std::chrono::steady_clock;

// One listing; its time, after which the host waits a millisecond.
double ListOnceMs() {
  const Clock::time_point start = Clock::now();
  DWORD count = 0;
  FT_CreateDeviceInfoList(&count);
  FT_DEVICE_LIST_INFO_NODE nodes[4];
  if (count > 4) count = 4;
  FT_GetDeviceInfoList(nodes, &count);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ms;
}

void Print(const char* profile, const char* load, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::printf("%-8s %-32s median %8.3f  p99 %8.3f  max %8.3f ms  (%zu listings)\n", profile, load,
              samples[samples.size() / 2], samples[samples.size() * 99 / 100], samples.back(), samples.size());
  std::fflush(stdout);
}

int Measure(const char* profile, size_t listings) {
  setenv("MIRELUSB_D2XX", profile, 1);
  simdevices::Add("LISTED");
  simdevices::Add("CYCLED");
  DWORD count = 0;
  FT_CreateDeviceInfoList(&count);
  simdevices::Settle();
  std::vector<double> samples;
  for (size_t i = 0; i < listings; ++i) samples.push_back(ListOnceMs());
  Print(profile, "idle", samples);

  std::atomic<bool> over{false};
  std::atomic<size_t> cycles{0};
  std::thread cycler([&] {
    while (!over.load()) {
      FT_HANDLE handle = nullptr;
      if (FT_OpenEx(const_cast<char*>("CYCLED"), FT_OPEN_BY_SERIAL_NUMBER, &handle) == FT_OK) FT_Close(handle);
      ++cycles;
    }
  });
  samples.clear();
  for (size_t i = 0; i < listings; ++i) samples.push_back(ListOnceMs());
  over = true;
  cycler.join();
  Print(profile, "another device opened and closed", samples);
  std::printf("%-8s %zu open/close cycles meanwhile\n", profile, cycles.load());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t listings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  if (listings < 100) {
    std::fprintf(stderr, "usage: listing_latency [LISTINGS (at least 100)]\n");
    return 2;
  }
  for (const char* profile : {"classic", "full"}) {
    const pid_t child = fork();
    if (child == 0) _exit(Measure(profile, listings));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return 1;
  }
  return 0;
}
