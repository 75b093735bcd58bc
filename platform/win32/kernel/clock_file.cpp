// SPDX-License-Identifier: MIT
// Kernel services for the trace log: the elapsed-time clock, calendar time as text and
// appending to a file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <time.h>

#include "seam/kernel.h"
#include "win32/win32_system.h"

namespace {

// The performance counter: 1 ms resolution and better, where the tick count has the system's
// timer resolution (15.6 ms by default), which would end a read up to 15 ms after its inter-byte
// timeout. It counts from the module's load; the frequency is fixed at boot.
struct Counter {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  Counter() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
  }
};
const Counter counter;

}  // namespace

uint32_t Sys_TickMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t elapsed = static_cast<uint64_t>(now.QuadPart - counter.start.QuadPart);
  const uint64_t frequency = static_cast<uint64_t>(counter.frequency.QuadPart);
  // Whole seconds and the rest apart, so that the product cannot overflow; the result wraps
  // after 49 days, as the contract says.
  return static_cast<uint32_t>(elapsed / frequency * 1000 + elapsed % frequency * 1000 / frequency);
}

void Sys_CTimeText(char out[30]) {
  const std::time_t now = std::time(nullptr);
  if (ctime_s(out, 30, &now) != 0) out[0] = '\0';
}

bool Sys_FileAppend(const char* fileName, const char* bytes, size_t count) {
  if (fileName == nullptr || (bytes == nullptr && count != 0)) return false;
  if (std::strcmp(fileName, "-") == 0) {
    return (count == 0 || std::fwrite(bytes, 1, count, stderr) == count) && std::fflush(stderr) == 0;
  }
  std::FILE* file = std::fopen(fileName, "a");
  if (file == nullptr) return false;
  const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
  return std::fclose(file) == 0 && written;
}
