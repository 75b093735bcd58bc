// SPDX-License-Identifier: MIT
// Measures on the simulated bus how long after a read the next write reaches the device (the
// write gap of two characters: 73, 2, 1 and 0 ms at 300, 9600, 19200 and 38400 baud), and when
// a read with a read timeout of 100 ms ends on a device that sends only its status bytes
// (100 ms plus at most one latency period of 16 ms). Prints min/median/max of each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "containers/buffer.h"
#include "support/sim_device_record.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;

double MsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void Print(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::printf("%-28s min %7.2f  median %7.2f  max %7.2f ms\n", what, samples.front(),
              samples[samples.size() / 2], samples.back());
}

// One read with the configured timeout into a fresh destination; the moment it returned.
Clock::time_point ReadOnce(const SimDeviceRecord& record, uint32_t capacity) {
  ObjectHeader* header = Buffer_Create();
  Buffer* destination = Access_RecordOf<Buffer>(header, BufferClass);
  Buffer_Init(destination, capacity);
  uint32_t count = 0;
  MirelDevice_Read(record.device, destination, &count);
  const Clock::time_point end = Clock::now();
  Buffer_Destroy(&destination);
  return end;
}

// From the end of a read to the moment the device holds the bytes of the next write.
double GapAfterRead(const SimDeviceRecord& record) {
  const Clock::time_point readEnd = ReadOnce(record, 16);
  std::atomic<bool> stop{false};
  Clock::time_point arrived{};
  std::thread watcher([&] {
    while (MirelSim_Received(record.id, nullptr, 0) == 0 && !stop.load()) std::this_thread::yield();
    arrived = Clock::now();
  });
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint32_t written = 0;
  const Result result = MirelDevice_Write(record.device, bytes, sizeof bytes, &written);
  if (result != ResultOk) stop.store(true);
  watcher.join();
  uint8_t drain[16];
  MirelSim_Received(record.id, drain, sizeof drain);
  return result == ResultOk ? MsSince(readEnd, arrived) : -1.0;
}

}  // namespace

int main() {
  SimDeviceRecord record;
  if (!SimDeviceRecord_Open("TIMING01", &record) || MirelDevice_Open(record.device) != ResultOk) {
    std::fprintf(stderr, "no simulated device\n");
    return 1;
  }
  MirelConfigData_ReadTimeoutSet(record.config, 0);
  for (uint32_t rate : {300u, 9600u, 19200u, 38400u}) {
    MirelConfigData_BaudrateSet(record.config, rate);
    std::vector<double> gaps;
    for (int run = 0; run < kRuns; ++run) gaps.push_back(GapAfterRead(record));
    char what[64];
    std::snprintf(what, sizeof what, "write after read, %u baud", rate);
    Print(what, gaps);
  }

  MirelConfigData_ReadTimeoutSet(record.config, 100);
  std::vector<double> reads;
  for (int run = 0; run < kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    reads.push_back(MsSince(start, ReadOnce(record, 16)));
  }
  Print("idle read, timeout 100 ms", reads);
  SimDeviceRecord_Close(&record);
  return 0;
}
