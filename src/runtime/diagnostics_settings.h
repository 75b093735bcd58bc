// SPDX-License-Identifier: MIT
// The module-wide diagnostics settings, for the library's own tests and for the trace of the
// lock helpers. The library itself never changes a setting.
//
// All four default to off. A user may switch the trace on to debug a device through two
// environment variables, read once, before the first setting is looked at:
//   MIRELUSB_TRACE_FILE   the log file ("-": standard error); when set and not empty, the trace
//                         is enabled
//   MIRELUSB_TRACE_LEVEL  the highest level written (default 7: enumeration, every exported
//                         call with its arguments and status, failed driver requests; 8 adds
//                         the vendor requests, the pipe transfers and every lock and unlock)
#pragma once
#include <atomic>
#include <cstdint>

// The capacity of the trace file name, terminator included; longer names are cut.
constexpr uint32_t kTraceFileNameCapacity = 260;

void Definitions_ErrorBoxEnabledSet(int32_t enabled);
void Definitions_TraceEnabledSet(int32_t enabled);
void Definitions_TraceLevelSet(int32_t level);
// Null gives the empty name, which nothing can be written to.
void Definitions_TraceFileNameSet(const char* fileName);

// True when a trace entry of this level would be written now (enabled, level within reach,
// a file name given).
bool Definitions_TraceWanted(int32_t level);

// The highest trace level that may be written, kept beside the settings so that a call site
// that traces often (every lock) looks at one word: kTraceCeilingOff while the trace is off,
// kTraceCeilingUnknown until the settings (and the environment) were first read.
constexpr int32_t kTraceCeilingOff = INT32_MIN;
constexpr int32_t kTraceCeilingUnknown = INT32_MAX;
extern std::atomic<int32_t> g_definitionsTraceCeiling;
// False when no entry of this level can be written now; true means "ask Definitions_TraceWanted".
inline bool Definitions_TraceMayWrite(int32_t level) {
  return level <= g_definitionsTraceCeiling.load(std::memory_order_relaxed);
}

// Definitions_Trace for a call site that has not built its location text: the text is built
// only when the entry is written. The output is the same as Definitions_Trace's.
void Definitions_TraceAt(const char* operation, const char* sourceFile, int32_t line,
                         const char* message, int32_t level);
