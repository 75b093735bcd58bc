// SPDX-License-Identifier: MIT
// What idle devices cost, on the simulated bus: the threads of the process and the CPU time it
// uses per second (getrusage, user and system) while (1) one open device waits in an FT_Read
// with a 5 s timeout for bytes that never come, and (2) 127 devices are listed and 16 of them
// are open, nothing moving, for 5 s. The simulated device answers an idle read with its status
// every 16 ms (its latency timer), as the real one does, so those wake-ups are the floor.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child_runs.h"
#include "ftd2xx.h"
#include "mirelsim.h"
#include "support/sim_devices.h"

namespace {

constexpr DWORD kIdleMs = 5000;

double CpuSeconds() { return ReadProcessFigures().cpuSeconds; }

// Adds the devices, lists them once they came up and opens the first `open` of them.
bool SetUp(int devices, int open, std::vector<FT_HANDLE>* handles) {
  for (int i = 1; i <= devices; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "IDLE%04d", i);
    if (simdevices::Add(serial) == 0) return false;
  }
  DWORD count = 0;
  if (FT_CreateDeviceInfoList(&count) != FT_OK || MirelSim_WaitSettled(30000) != 0) return false;
  if (FT_CreateDeviceInfoList(&count) != FT_OK || count != static_cast<DWORD>(devices)) return false;
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
  if (FT_GetDeviceInfoList(nodes.data(), &count) != FT_OK) return false;
  for (int i = 1; i <= open; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "IDLE%04d", i);
    FT_HANDLE handle = nullptr;
    if (FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK ||
        FT_SetTimeouts(handle, kIdleMs, kIdleMs) != FT_OK) {
      return false;
    }
    handles->push_back(handle);
  }
  return true;
}

void Report(const char* what, double cpu, double seconds, size_t threads) {
  std::printf("%-52s %zu threads, %.3f %% of one core (%.1f ms CPU in %.2f s)\n", what, threads,
              100.0 * cpu / seconds, cpu * 1000, seconds);
}

}  // namespace

int main() {
  // The classic profile's figures unless the environment chooses another.
  setenv("MIRELUSB_D2XX", "classic", 0);
  std::vector<FT_HANDLE> handles;
  if (!SetUp(1, 1, &handles)) {
    std::fprintf(stderr, "idle_cost: the device did not come up\n");
    return 1;
  }
  // (1) One read that waits its whole timeout; the threads are counted while it waits.
  size_t threadsDuringRead = 0;
  std::thread counter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs / 2));
    threadsDuringRead = ThreadCount() - 1;  // not this counting thread
  });
  uint8_t byte = 0;
  DWORD got = 0;
  double cpu = CpuSeconds();
  auto start = std::chrono::steady_clock::now();
  const FT_STATUS status = FT_Read(handles[0], &byte, 1, &got);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds() - cpu;
  counter.join();
  if (status != FT_OK || got != 0) {
    std::fprintf(stderr, "idle_cost: the idle read ended with status %lu and %lu bytes\n",
                 static_cast<unsigned long>(status), static_cast<unsigned long>(got));
    return 1;
  }
  Report("one open device in a 5 s FT_Read:", cpu, seconds, threadsDuringRead);
  for (FT_HANDLE handle : handles) FT_Close(handle);
  handles.clear();

  // (2) 127 listed devices (the one above and 126 more), 16 open, nothing moving.
  for (int i = 2; i <= 127; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "IDLE%04d", i);
    if (simdevices::Add(serial) == 0) return 1;
  }
  DWORD count = 0;
  if (FT_CreateDeviceInfoList(&count) != FT_OK || MirelSim_WaitSettled(60000) != 0 ||
      FT_CreateDeviceInfoList(&count) != FT_OK || count != 127) {
    std::fprintf(stderr, "idle_cost: %lu of 127 devices came up\n", static_cast<unsigned long>(count));
    return 1;
  }
  for (int i = 1; i <= 16; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "IDLE%04d", i);
    FT_HANDLE handle = nullptr;
    if (FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK) return 1;
    handles.push_back(handle);
  }
  cpu = CpuSeconds();
  start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds() - cpu;
  Report("127 listed devices, 16 of them open, idle for 5 s:", cpu, seconds, ThreadCount());
  for (FT_HANDLE handle : handles) FT_Close(handle);
  return 0;
}
