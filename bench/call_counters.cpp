// SPDX-License-Identifier: MIT
// The counting entry points of call_counters.h: this program's own malloc, calloc, realloc, free
// and pthread_mutex_lock, which count while counting is on and hand every call to the C
// library's implementation. The core is linked statically into the benchmark, so its calls (and
// the simulated driver's) reach these definitions.
#include "call_counters.h"

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

// Only on the GNU C library, and not under a sanitizer, whose runtime has entry points of the
// same names.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIREL_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIREL_BENCH_SANITIZED 1
#endif
#if defined(__GLIBC__) && !defined(MIREL_BENCH_SANITIZED)
#define MIREL_BENCH_COUNTING 1
#endif

#if defined(MIREL_BENCH_COUNTING)
#include <pthread.h>
#include <stddef.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
// The C library's lock under its exported internal name, bound to its versioned symbol.
int LibcMutexLock(pthread_mutex_t* mutex) __asm__("__pthread_mutex_lock");
}
__asm__(".symver __pthread_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_mutexLocks{0};

inline void Count(std::atomic<uint64_t>& counter) {
  if (g_counting.load(std::memory_order_relaxed)) counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(MIREL_BENCH_COUNTING)
extern "C" {
void* malloc(size_t size) {
  Count(g_allocations);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count(g_allocations);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  Count(g_allocations);
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  Count(g_mutexLocks);
  return LibcMutexLock(mutex);
}
}
bool CallCounters_Available() { return true; }
#else
bool CallCounters_Available() { return false; }
#endif

void CallCounters_Start() {
  g_allocations.store(0);
  g_mutexLocks.store(0);
  g_counting.store(true);
}

CallCounts CallCounters_Stop() {
  g_counting.store(false);
  CallCounts counts;
  counts.allocations = g_allocations.load();
  counts.mutexLocks = g_mutexLocks.load();
  return counts;
}
