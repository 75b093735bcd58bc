// SPDX-License-Identifier: MIT
// Definitions: diagnostics (location texts, the error report, the trace log) and the text
// helpers that the whole library shares.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "runtime/results.h"
#include "seam/types.h"

// Source file names in location texts are the build's relative names (see cmake/MirelTargets.cmake).
#ifndef MIREL_SOURCE_FILE
#define MIREL_SOURCE_FILE __FILE__
#endif

// ---- Diagnostics ---------------------------------------------------------------------------
// A new text "file->operation->line". It is handed to Access_Lock, Access_Unlock,
// Definitions_ShowLastError or Definitions_Trace, which release it. An absent operation or file
// name gives an empty text.
char* Definitions_Location(const char* operation, const char* sourceFile, int32_t line);
// The location of the calling operation.
#define DEFINITIONS_HERE() Definitions_Location(__func__, MIREL_SOURCE_FILE, __LINE__)

// Shows the calling thread's last system error with its message text when ErrorBoxEnabled is
// set; releases the location text in every case.
void Definitions_ShowLastError(char* location);
// Appends a time-stamped entry to the trace file when TraceEnabled is set and level is at most
// TraceLevel; releases the location text in every case. The message stays with the caller.
void Definitions_Trace(char* location, const char* message, int32_t level);

// ---- Text helpers --------------------------------------------------------------------------
extern const char PathPrefix[];     // "\\?\"
extern const char PathSeparator[];  // "#"

// Three-way compare; the class check is this with caseFolding 0 and result 0.
int32_t Definitions_Compare(const char* a, const char* b, int32_t caseFolding);
char* Definitions_ToUpper(const char* text);
// A new copy of the text, or none for none or when memory runs out.
char* Definitions_CopyText(const char* text);
// A new text of the length bytes at start, terminated; none when memory runs out.
char* Definitions_CopyPart(const char* start, size_t length);
WideChar* Definitions_ToWide(const char* text);
char* Definitions_ToNarrow(const WideChar* text);
// Bounded wide formatter; results in the system's HRESULT form (0, 0x80070057, 0x8007007A).
uint32_t Definitions_FormatWide(WideChar* destination, uint32_t capacity, const WideChar* format, ...);
Result Definitions_SplitPath(const char* path, char*** parts, uint32_t* count);
void Definitions_FreeParts(char*** parts, uint32_t* count);

// Texts handed out by the library are zero-filled before they are released.
void Definitions_FreeText(char* text);
void Definitions_FreeWide(WideChar* text);
