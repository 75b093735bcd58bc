// SPDX-License-Identifier: MIT
// SysEvent: an auto-reset event made of a flag, a mutex and a condition variable on
// CLOCK_MONOTONIC, so that a wait's limit does not move with the calendar clock.
#include <new>

#include "posix/posix_time.h"
#include "seam/kernel.h"

// Setting stores the flag under the mutex and wakes one waiter; the wait that finds the flag
// clears it before unlocking, so one set releases one wait. A set with nobody waiting stays until
// the next wait, and repeated sets before it merge into one. Closing destroys the mutex and
// condition, so no thread may still be using the event.
struct SysEvent {
  pthread_mutex_t mutex;
  pthread_cond_t signalled;
  bool set;
};

SysEvent* Sys_EventCreate() {
  SysEvent* event = new (std::nothrow) SysEvent;
  if (event == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  event->set = false;
  pthread_mutex_init(&event->mutex, nullptr);
  Posix_MonotonicConditionInit(&event->signalled);
  return event;
}

void Sys_EventClose(SysEvent* event) {
  if (event == nullptr) return;
  pthread_cond_destroy(&event->signalled);
  pthread_mutex_destroy(&event->mutex);
  delete event;
}

void Sys_EventSet(SysEvent* event) {
  if (event == nullptr) return;
  pthread_mutex_lock(&event->mutex);
  event->set = true;
  pthread_cond_signal(&event->signalled);
  pthread_mutex_unlock(&event->mutex);
}

uint32_t Sys_EventWait(SysEvent* event, uint32_t timeoutMs) {
  if (event == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_HANDLE);
    return SYS_WAIT_FAILED;
  }
  // An absolute limit, taken once, so spurious wake-ups do not lengthen the wait; unused for
  // SYS_INFINITE.
  const timespec giveUp = Posix_After(CLOCK_MONOTONIC, timeoutMs == SYS_INFINITE ? 0 : timeoutMs);
  pthread_mutex_lock(&event->mutex);
  int waited = 0;
  while (!event->set && waited == 0) {
    waited = timeoutMs == SYS_INFINITE ? pthread_cond_wait(&event->signalled, &event->mutex)
                                       : pthread_cond_timedwait(&event->signalled, &event->mutex, &giveUp);
  }
  // The flag decides, not the wait's result: a set that lands just as the limit passes still
  // counts.
  const bool taken = event->set;
  event->set = false;
  pthread_mutex_unlock(&event->mutex);
  return taken ? SYS_WAIT_SIGNALLED : SYS_WAIT_TIMEOUT;
}
