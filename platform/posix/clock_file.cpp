// SPDX-License-Identifier: MIT
// Time and files: the elapsed-millisecond clock, the ctime text of the local time, appending to
// a file.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "seam/kernel.h"

namespace {

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

uint32_t Sys_TickMs() {
  const auto elapsed = std::chrono::steady_clock::now() - processStart;
  // Wraps at 2^32 milliseconds, as the contract says.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sys_CTimeText(char out[30]) {
  const time_t now = time(nullptr);
  tm local;
  if (localtime_r(&now, &local) == nullptr) {
    out[0] = '\0';
    return;
  }
  // The C library's ctime form, with its English names whatever the locale.
  char text[64] = {};
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kWeekdays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, 1900 + local.tm_year);
  std::memcpy(out, text, 29);
  out[29] = '\0';
}

bool Sys_FileAppend(const char* fileName, const char* bytes, size_t count) {
  if (fileName == nullptr || fileName[0] == '\0' || (bytes == nullptr && count > 0)) return false;
  if (std::strcmp(fileName, "-") == 0) {
    return (count == 0 || std::fwrite(bytes, 1, count, stderr) == count) && std::fflush(stderr) == 0;
  }
  std::FILE* file = std::fopen(fileName, "a");
  if (file == nullptr) return false;
  const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}
