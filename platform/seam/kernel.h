// SPDX-License-Identifier: MIT
// Kernel services: what the core needs of the operating system besides the driver and the
// device notifications. Backends: platform/posix (the Linux libraries) and platform/win32/kernel
// (both DLLs) implement every function here; seam.h tells which of them may give an empty answer.
//
// Conventions: a function that fails sets the calling thread's last error (Sys_LastErrorSet)
// with a code of Windows numbering (types.h), so that the error report can name it. Every
// function may be called from any thread.
#pragma once
#include "seam/types.h"

// ---- Mutex ---------------------------------------------------------------------------------
// A recursive mutex that knows its owner: the owning thread may wait on it again without
// blocking, and must release it as often as it acquired it. When the owning thread ends while
// holding it, the next wait acquires it and reports SYS_WAIT_ABANDONED; the mutex's recursion
// count then starts again at 1.
struct SysMutex;
// A new unowned mutex, or null (last error set) when the system has none to give.
SysMutex* Sys_MutexCreate();
// Closes a mutex that no thread holds or waits for. Null is ignored.
void Sys_MutexClose(SysMutex* mutex);
// Waits at most timeoutMs milliseconds (0: only tries; SYS_INFINITE: no limit) and blocks the
// calling thread meanwhile. Returns SYS_WAIT_SIGNALLED or SYS_WAIT_ABANDONED when acquired,
// SYS_WAIT_TIMEOUT (no last error), or SYS_WAIT_FAILED (last error set; a null mutex gives
// SYS_ERROR_INVALID_HANDLE).
uint32_t Sys_MutexWait(SysMutex* mutex, uint32_t timeoutMs);
// Releases one acquisition. False when the calling thread does not hold it (SYS_ERROR_NOT_OWNER)
// or the mutex is null (SYS_ERROR_INVALID_HANDLE); the mutex is then unchanged.
bool Sys_MutexRelease(SysMutex* mutex);

// ---- Threads -------------------------------------------------------------------------------
typedef uint32_t (*SysThreadMain)(void* parameter);
struct SysThread;
// Starts a thread running main(parameter) at once, with the default stack size; main's result
// is not used. Returns the thread and stores its id (when threadId is not null), or returns null
// (last error set; a null main gives SYS_ERROR_INVALID_PARAMETER). The core never joins a thread:
// it calls Sys_ThreadRelease once for each started thread, while it runs or after it ended, and
// the backend frees what the thread used when both have happened.
SysThread* Sys_ThreadStart(SysThreadMain main, void* parameter, uint32_t* threadId);
// Gives up the core's reference to a thread (the thread itself runs on). Null is ignored.
void Sys_ThreadRelease(SysThread* thread);
// The calling thread's system id, the id that Sys_ThreadStart gave for it; never 0.
uint32_t Sys_ThreadCurrentId();
// Blocks the calling thread for at least the given milliseconds.
void Sys_Sleep(uint32_t milliseconds);

// ---- Events --------------------------------------------------------------------------------
// An auto-reset event: Sys_EventSet leaves it signalled until one wait takes the signal (a set
// while nobody waits is kept for the next wait; two sets before a wait count as one).
struct SysEvent;
SysEvent* Sys_EventCreate();          // unsignalled; null (last error set) on failure
void Sys_EventClose(SysEvent* event);  // no thread may be waiting; null is ignored
void Sys_EventSet(SysEvent* event);    // null is ignored
// Waits at most timeoutMs milliseconds (SYS_INFINITE: no limit), blocking the calling thread,
// and takes the signal: SYS_WAIT_SIGNALLED, SYS_WAIT_TIMEOUT or SYS_WAIT_FAILED (last error set;
// a null event gives SYS_ERROR_INVALID_HANDLE).
uint32_t Sys_EventWait(SysEvent* event, uint32_t timeoutMs);

// ---- Waitable timer ------------------------------------------------------------------------
// A manual-reset, unnamed waitable timer: unsignalled until it is first set and due; once due it
// stays signalled until it is set again.
struct SysTimer;
SysTimer* Sys_TimerCreate();             // null (last error set) on failure
void Sys_TimerClose(SysTimer* timer);    // no thread may be waiting; null is ignored
// Sets the timer unsignalled and due at dueTime: a negative value is relative, in 100-nanosecond
// units (-10000 is one millisecond from now); a positive value is an absolute time in
// 100-nanosecond units since 1601-01-01 UTC. No period. A waiter already blocked sees the new
// due time. False (last error set; a null timer gives SYS_ERROR_INVALID_HANDLE) on failure.
// On Windows the timer is due to the system's timer resolution unless the system has
// high-resolution timers (platform/win32/kernel/timer_makers.h).
bool Sys_TimerSet(SysTimer* timer, int64_t dueTime);
// Waits for the timer like Sys_EventWait waits for an event, without taking the signal:
// SYS_WAIT_SIGNALLED, SYS_WAIT_TIMEOUT or SYS_WAIT_FAILED.
uint32_t Sys_TimerWait(SysTimer* timer, uint32_t timeoutMs);

// ---- Errors and the error report -----------------------------------------------------------
uint32_t Sys_LastErrorGet();               // the calling thread's last error
void Sys_LastErrorSet(uint32_t code);      // of the calling thread only
// The message text for a code (it usually ends with a line break), as a new wide text that the
// caller hands back to Sys_MessageTextFree; null when there is none. Windows gives the system's
// text and null for a code it does not know; posix gives a short text of its own for each code
// of types.h and "Unknown error 0x<code>." for any other.
WideChar* Sys_MessageTextNew(uint32_t code);
void Sys_MessageTextFree(WideChar* text);  // null is ignored
// Shows the error report's message to the user. Windows: a modal box with an OK button that
// blocks the calling thread until the user closes it. posix: one line "caption: text" on standard
// error, and it returns at once.
void Sys_MessageBox(const WideChar* text, const WideChar* caption);

// ---- Time and files ------------------------------------------------------------------------
// Elapsed wall time in milliseconds since the library was loaded (it wraps after 49 days), with a
// resolution of a millisecond or better; it never goes back, whatever the calendar clock does.
uint32_t Sys_TickMs();
// The local calendar time in the C library's ctime form: 24 characters and a line break,
// for example "Tue Dec 22 16:02:49 2026\n", zero-terminated. out holds at least 30 characters.
// An empty text when the local time cannot be had.
void Sys_CTimeText(char out[30]);
// Opens the named file for appending in text mode, writes the bytes, closes it. The name "-" is
// the process's standard error stream instead, written in one piece and flushed.
// False when it cannot be opened or written; nothing is reported, but the calling thread's last
// error may change. Blocks for the write.
bool Sys_FileAppend(const char* fileName, const char* bytes, size_t count);

// ---- Text conversion -----------------------------------------------------------------------
// Narrow text is the system's multibyte text (UTF-8 on posix, the ANSI code page on Windows).
// Both convert as much of the source as fits into capacity - 1 units and always terminate the
// destination (capacity > 0); a surrogate pair is never split. A null source gives an empty
// text; a null destination or capacity 0 writes nothing. They return the number of units
// written, without the terminator. posix turns malformed input into U+FFFD (to wide) or '?' (to
// narrow); Windows converts as the system does.
size_t Sys_NarrowToWide(WideChar* destination, size_t capacity, const char* source);
size_t Sys_WideToNarrow(char* destination, size_t capacity, const WideChar* source);

// ---- The host's environment and events -----------------------------------------------------
// Reads the process's environment variable `name` (ASCII) as the system has it now (on Windows
// GetEnvironmentVariableW, so that a value the host set through the system is seen). True when
// it is set: value receives as much of it as fits into capacity - 1 bytes, always terminated
// (capacity > 0; Windows reads a value of 256 units or more, or one that does not fit, as
// empty). False when it is not set; value then holds an empty text.
bool Sys_EnvironmentRead(const char* name, char* value, size_t capacity);
// The D2XX profile of a process whose environment does not choose one (MIRELUSB_D2XX unset,
// empty or not a profile's name): "full" on Linux, where no caller relies on the classic one,
// "classic" on Windows, the specified system.
const char* Sys_DefaultD2xxProfile();
// Signals the event that a host handed to FT_SetEventNotification: on Windows an event HANDLE
// (SetEvent); elsewhere the host's EVENT_HANDLE record of ftd2xx.h (condition variable, its
// mutex and a flag: under the mutex the flag becomes 1 and the condition is broadcast). The host
// keeps the event alive while it is armed. Null is ignored. Called on the library's own threads.
// The same kind of event is the hEvent of an OVERLAPPED that the host hands to an overlapped
// FT_W32_ call, signalled when the operation ends.
void Sys_HostEventSignal(void* hostEvent);
// Puts such an event back to unsignalled, as an overlapped operation does when it begins: on
// Windows ResetEvent; elsewhere, under the mutex, the flag becomes 0. Null is ignored.
void Sys_HostEventReset(void* hostEvent);
