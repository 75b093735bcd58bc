// SPDX-License-Identifier: MIT
// Threads: detached pthreads. The start record is shared by the starter and the thread and is
// released by whichever of the two lets go last (the thread's end or Sys_ThreadRelease).
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "posix/posix_errors.h"
#include "seam/kernel.h"

struct SysThread {
  SysThreadMain main;
  void* parameter;
  std::atomic<int> references;
  // The thread publishes its id here before it runs main; the starter waits for it.
  pthread_mutex_t startedMutex;
  pthread_cond_t started;
  uint32_t id;
};

namespace {

void LetGo(SysThread* thread) {
  if (thread->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  pthread_cond_destroy(&thread->started);
  pthread_mutex_destroy(&thread->startedMutex);
  delete thread;
}

void* ThreadEntry(void* argument) {
  SysThread* thread = static_cast<SysThread*>(argument);
  pthread_mutex_lock(&thread->startedMutex);
  thread->id = Sys_ThreadCurrentId();
  pthread_cond_signal(&thread->started);
  pthread_mutex_unlock(&thread->startedMutex);
  thread->main(thread->parameter);
  LetGo(thread);
  return nullptr;
}

}  // namespace

SysThread* Sys_ThreadStart(SysThreadMain main, void* parameter, uint32_t* threadId) {
  if (main == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SysThread* thread = new (std::nothrow) SysThread;
  if (thread == nullptr) {
    Sys_LastErrorSet(SYS_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  thread->main = main;
  thread->parameter = parameter;
  thread->references.store(2, std::memory_order_relaxed);
  thread->id = 0;
  pthread_mutex_init(&thread->startedMutex, nullptr);
  pthread_cond_init(&thread->started, nullptr);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  const int error = pthread_create(&handle, &attributes, ThreadEntry, thread);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    thread->references.store(1, std::memory_order_relaxed);
    LetGo(thread);
    Posix_SetErrorFromErrno(error);
    return nullptr;
  }
  pthread_mutex_lock(&thread->startedMutex);
  while (thread->id == 0) pthread_cond_wait(&thread->started, &thread->startedMutex);
  const uint32_t id = thread->id;
  pthread_mutex_unlock(&thread->startedMutex);
  if (threadId != nullptr) *threadId = id;
  return thread;
}

void Sys_ThreadRelease(SysThread* thread) {
  if (thread != nullptr) LetGo(thread);
}

namespace {
thread_local uint32_t t_threadId = 0;  // constant-initialised: no guard on the way to it
}  // namespace

uint32_t Sys_ThreadCurrentId() {
  // The kernel's thread id: positive for every thread of the process.
  if (t_threadId == 0) t_threadId = static_cast<uint32_t>(gettid());
  return t_threadId;
}

void Sys_Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
