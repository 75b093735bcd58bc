// SPDX-License-Identifier: MIT
// The manual-reset waitable timer: a due time on CLOCK_MONOTONIC guarded by a mutex, and a
// condition variable on the same clock that wakes waiters when the timer is set again.
#include <new>

#include "posix/posix_errors.h"
#include "posix/posix_time.h"
#include "seam/kernel.h"

struct SysTimer {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool armed;       // set at least once; unset timers are never signalled
  int64_t dueNs;    // CLOCK_MONOTONIC nanoseconds
};

namespace {

constexpr int64_t kNsPer100Ns = 100;
// 100-nanosecond units between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochIn100Ns = 116444736000000000LL;
// Due times further away than this (about 290 years) are clamped, which keeps the
// nanosecond arithmetic inside 64 bits.
constexpr int64_t kLongestDelay100Ns = 90000000000000000LL;

int64_t Clamp(int64_t delay100Ns) {
  if (delay100Ns > kLongestDelay100Ns) return kLongestDelay100Ns;
  if (delay100Ns < -kLongestDelay100Ns) return -kLongestDelay100Ns;
  return delay100Ns;
}

// The delay from now until dueTime, in 100-nanosecond units (negative when already past).
int64_t DelayUntil(int64_t dueTime) {
  if (dueTime < 0) return dueTime == INT64_MIN ? kLongestDelay100Ns : Clamp(-dueTime);
  const int64_t now100Ns = Posix_NowNs(CLOCK_REALTIME) / kNsPer100Ns + kUnixEpochIn100Ns;
  return Clamp(dueTime - now100Ns);
}

}  // namespace

SysTimer* Sys_TimerCreate() {
  SysTimer* timer = new (std::nothrow) SysTimer;
  if (timer == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  timer->armed = false;
  timer->dueNs = 0;
  pthread_mutex_init(&timer->mutex, nullptr);
  Posix_MonotonicConditionInit(&timer->changed);
  return timer;
}

void Sys_TimerClose(SysTimer* timer) {
  if (timer == nullptr) return;
  pthread_cond_destroy(&timer->changed);
  pthread_mutex_destroy(&timer->mutex);
  delete timer;
}

bool Sys_TimerSet(SysTimer* timer, int64_t dueTime) {
  if (timer == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  const int64_t due = Posix_NowNs(CLOCK_MONOTONIC) + DelayUntil(dueTime) * kNsPer100Ns;
  pthread_mutex_lock(&timer->mutex);
  timer->armed = true;
  timer->dueNs = due;
  pthread_cond_broadcast(&timer->changed);
  pthread_mutex_unlock(&timer->mutex);
  return true;
}

uint32_t Sys_TimerWait(SysTimer* timer, uint32_t timeoutMs) {
  if (timer == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return SYS_WAIT_FAILED;
  }
  const bool finite = timeoutMs != SYS_INFINITE;
  const int64_t giveUpNs = Posix_NowNs(CLOCK_MONOTONIC) + static_cast<int64_t>(timeoutMs) * kPosixNsPerMs;
  uint32_t outcome = SYS_WAIT_TIMEOUT;
  pthread_mutex_lock(&timer->mutex);
  for (;;) {
    const int64_t now = Posix_NowNs(CLOCK_MONOTONIC);
    if (timer->armed && now >= timer->dueNs) {
      outcome = SYS_WAIT_SIGNALLED;
      break;
    }
    if (finite && now >= giveUpNs) break;
    if (!timer->armed && !finite) {
      pthread_cond_wait(&timer->changed, &timer->mutex);
      continue;
    }
    int64_t wakeNs = finite ? giveUpNs : timer->dueNs;
    if (timer->armed && timer->dueNs < wakeNs) wakeNs = timer->dueNs;
    const timespec wake = Posix_Timespec(wakeNs);
    pthread_cond_timedwait(&timer->changed, &timer->mutex, &wake);
  }
  pthread_mutex_unlock(&timer->mutex);
  return outcome;
}
