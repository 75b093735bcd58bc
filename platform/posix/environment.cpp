// SPDX-License-Identifier: MIT
// The host's environment and the host's events on Linux.
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "seam/kernel.h"

namespace {

// The record that D2XX hosts on Linux pass to FT_SetEventNotification and put into an
// OVERLAPPED (EVENT_HANDLE of ftd2xx.h, which the library's own sources do not see).
struct HostEventHandle {
  pthread_cond_t eCondVar;
  pthread_mutex_t eMutexVar;
  int iVar;
};

}  // namespace

bool Sys_EnvironmentRead(const char* name, char* value, size_t capacity) {
  if (value != nullptr && capacity > 0) value[0] = '\0';
  const char* found = name != nullptr ? std::getenv(name) : nullptr;
  if (found == nullptr) return false;
  if (value != nullptr && capacity > 0) {
    const size_t length = std::strlen(found) < capacity - 1 ? std::strlen(found) : capacity - 1;
    std::memcpy(value, found, length);
    value[length] = '\0';
  }
  return true;
}

const char* Sys_DefaultD2xxProfile() { return "full"; }

void Sys_HostEventSignal(void* hostEvent) {
  if (hostEvent == nullptr) return;
  auto* event = static_cast<HostEventHandle*>(hostEvent);
  pthread_mutex_lock(&event->eMutexVar);
  event->iVar = 1;
  pthread_cond_broadcast(&event->eCondVar);
  pthread_mutex_unlock(&event->eMutexVar);
}

void Sys_HostEventReset(void* hostEvent) {
  if (hostEvent == nullptr) return;
  auto* event = static_cast<HostEventHandle*>(hostEvent);
  pthread_mutex_lock(&event->eMutexVar);
  event->iVar = 0;
  pthread_mutex_unlock(&event->eMutexVar);
}
