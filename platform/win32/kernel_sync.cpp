// Kernel services, synchronisation: threads, waitable timers and events.
#include <new>

#include "seam/kernel.h"
#include "win32_seam.h"
#include "win32_timing.h"

// The mutexes are in user_mutex.cpp.

// ---- Threads -------------------------------------------------------------------------------
namespace {

// Puts the system's threads, waitable timers and auto-reset events behind the seam's handle types,
// converting with ObjectOf and HandleOf. A thread's function and parameter travel in a heap
// record, which the new thread copies and frees before it runs the function. A timer comes from
// the first of two makers that succeeds, and is then set and waited for. The waits return the
// system's outcome unchanged.
struct ThreadStart {
  SysThreadMain main;
  void* parameter;
};

// The system calls thread functions with its own calling convention; this adapts the seam's.
DWORD WINAPI RunThread(void* startRecord) {
  // The copy lets the record be freed before main runs, so nothing leaks however long main takes
  // or if it ends the thread itself.
  const ThreadStart start = *static_cast<ThreadStart*>(startRecord);
  delete static_cast<ThreadStart*>(startRecord);
  return start.main(start.parameter);
}

}  // namespace

SysThread* Sys_ThreadStart(SysThreadMain main, void* parameter, uint32_t* threadId) {
  if (main == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadStart* start = new (std::nothrow) ThreadStart{main, parameter};
  if (start == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, &id);
  if (thread == nullptr) {
    // Freeing the record may change the last error, so CreateThread's code is saved first and put
    // back for the caller.
    const DWORD error = GetLastError();
    delete start;
    SetLastError(error);
    return nullptr;
  }
  // The new thread may already be running here, so it must not count on *threadId being filled in.
  if (threadId != nullptr) *threadId = id;
  return ObjectOf<SysThread>(thread);
}

void Sys_ThreadRelease(SysThread* thread) {
  // This gives up the handle only; a thread still running carries on.
  if (thread != nullptr) CloseHandle(HandleOf(thread));
}

uint32_t Sys_ThreadCurrentId() {
  return GetCurrentThreadId();
}

void Sys_Sleep(uint32_t milliseconds) {
  Sleep(milliseconds);
}

// ---- Waitable timer ------------------------------------------------------------------------
namespace {

// Not in every system header yet.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

HANDLE MakeHighResolutionTimer() {
  return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET | kHighResolutionTimer,
                                TIMER_ALL_ACCESS);
}

HANDLE MakeOrdinaryTimer() { return CreateWaitableTimerW(nullptr, TRUE, nullptr); }

}  // namespace

const TimerMakers& Win32_SystemTimerMakers() {
  static const TimerMakers makers = {MakeHighResolutionTimer, MakeOrdinaryTimer};
  return makers;
}

HANDLE Win32_MakeTimer(const TimerMakers& makers, bool* highResolution) {
  HANDLE timer = makers.highResolution();
  const bool high = timer != nullptr;
  if (!high) timer = makers.ordinary();  // an older system refuses the flag
  if (highResolution != nullptr) *highResolution = high;
  return timer;
}

SysTimer* Sys_TimerCreate() {
  return ObjectOf<SysTimer>(Win32_MakeTimer(Win32_SystemTimerMakers(), nullptr));
}

void Sys_TimerClose(SysTimer* timer) {
  if (timer != nullptr) CloseHandle(HandleOf(timer));
}

// A negative dueTime is relative in 100 ns units, so -10000 means 1 ms from now; a positive one is
// an absolute time. With a period of 0 the timer fires once per call.
bool Sys_TimerSet(SysTimer* timer, int64_t dueTime) {
  LARGE_INTEGER due;
  due.QuadPart = dueTime;
  return SetWaitableTimer(HandleOf(timer), &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

// The timer is manual-reset, so a successful wait leaves it signalled and later waits return at
// once until Sys_TimerSet arms it again.
uint32_t Sys_TimerWait(SysTimer* timer, uint32_t timeoutMs) {
  return WaitForSingleObject(HandleOf(timer), timeoutMs);
}

// ---- Events --------------------------------------------------------------------------------
SysEvent* Sys_EventCreate() {
  return ObjectOf<SysEvent>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

void Sys_EventClose(SysEvent* event) {
  if (event != nullptr) CloseHandle(HandleOf(event));
}

// With no thread waiting, the signal is kept for the next wait.
void Sys_EventSet(SysEvent* event) {
  if (event != nullptr) SetEvent(HandleOf(event));
}

uint32_t Sys_EventWait(SysEvent* event, uint32_t timeoutMs) {
  return WaitForSingleObject(HandleOf(event), timeoutMs);
}

// ---- The host's events ---------------------------------------------------------------------
// The host passes the HANDLE of an event of its own.
void Sys_HostEventSignal(void* hostEvent) {
  // The handle stays the host's: it is signalled here and not closed.
  if (hostEvent != nullptr) SetEvent(static_cast<HANDLE>(hostEvent));
}
