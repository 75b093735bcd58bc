// SPDX-License-Identifier: MIT
#include "support/host_event.h"

#if defined(_WIN32)
// Signals completion between the library and a host, with a Win32 event on Windows and a flag
// under a mutex and condition variable elsewhere. Nothing here clears the signal, so a wait that
// starts after Set returns at once.
HostEvent::HostEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
HostEvent::~HostEvent() { CloseHandle(event_); }
HANDLE HostEvent::Handle() { return event_; }
void HostEvent::Set() { SetEvent(event_); }
bool HostEvent::IsSet() { return WaitFor(0); }
bool HostEvent::WaitFor(uint32_t timeoutMs) { return WaitForSingleObject(event_, timeoutMs) == WAIT_OBJECT_0; }
#else
#include <ctime>

HostEvent::HostEvent() {
  pthread_mutex_init(&event_.eMutexVar, nullptr);
  pthread_cond_init(&event_.eCondVar, nullptr);
  event_.iVar = 0;
}
HostEvent::~HostEvent() {
  pthread_cond_destroy(&event_.eCondVar);
  pthread_mutex_destroy(&event_.eMutexVar);
}
HANDLE HostEvent::Handle() { return &event_; }
void HostEvent::Set() {
  pthread_mutex_lock(&event_.eMutexVar);
  event_.iVar = 1;
  pthread_cond_broadcast(&event_.eCondVar);
  pthread_mutex_unlock(&event_.eMutexVar);
}
bool HostEvent::IsSet() { return WaitFor(0); }
bool HostEvent::WaitFor(uint32_t timeoutMs) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += timeoutMs / 1000;
  until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  // The wait takes an absolute time whose tv_nsec must stay below one second: 1500 ms added at
  // 10.7 s gives 11 s and 1200000000 ns, carried to 12.2 s.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&event_.eMutexVar);
  int waited = 0;
  while (event_.iVar == 0 && waited == 0) waited = pthread_cond_timedwait(&event_.eCondVar, &event_.eMutexVar, &until);
  // The flag decides, not the wait's result, so a Set that lands just as the time runs out still
  // counts.
  const bool set = event_.iVar != 0;
  pthread_mutex_unlock(&event_.eMutexVar);
  return set;
}
#endif
