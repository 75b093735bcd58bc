// Kernel services for the trace log: the elapsed-time clock, calendar time as text and
// appending to a file.
#include <cstdio>
#include <ctime>
#include <time.h>

#include "seam/kernel.h"
#include "win32_seam.h"

namespace {
// The tick count when the module was loaded; the clock counts from there.
const DWORD startTick = GetTickCount();
}  // namespace

uint32_t Sys_TickMs() {
  // Unsigned subtraction stays right across the 49-day wrap of the tick count.
  return GetTickCount() - startTick;
}

void Sys_CTimeText(char out[30]) {
  const std::time_t now = std::time(nullptr);
  if (ctime_s(out, 30, &now) != 0) out[0] = '\0';
}

bool Sys_FileAppend(const char* fileName, const char* bytes, size_t count) {
  if (fileName == nullptr || (bytes == nullptr && count != 0)) return false;
  std::FILE* file = std::fopen(fileName, "a");
  if (file == nullptr) return false;
  const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
  return std::fclose(file) == 0 && written;
}
