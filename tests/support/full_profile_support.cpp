/*
 * Polls for conditions and wraps status and read calls, whose failures are recorded with EXPECT
 * while the helper still returns a value.
 */
#include "support/full_profile_support.h"

#include <chrono>
#include <thread>

bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tried before the clock, so it runs at least once even with a limit of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

DWORD Queued(FT_HANDLE handle) {
  DWORD queued = 0xFFFFFFFF;
  EXPECT_EQ(FT_GetQueueStatus(handle, &queued), FT_OK);
  return queued;
}

ULONG ModemStatus(FT_HANDLE handle) {
  ULONG status = 0xFFFFFFFF;
  EXPECT_EQ(FT_GetModemStatus(handle, &status), FT_OK);
  return status;
}

std::vector<uint8_t> ReadBytes(FT_HANDLE handle, DWORD wanted) {
  // One byte even for a request of 0, so data() is not null; the resize below then empties it.
  std::vector<uint8_t> bytes(wanted ? wanted : 1);
  DWORD got = 0xFFFFFFFF;
  EXPECT_EQ(FT_Read(handle, bytes.data(), wanted, &got), FT_OK);
  bytes.resize(got <= wanted ? got : 0);
  return bytes;
}

std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  // The cast wraps after 255: index 256 gives 0 again.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}
