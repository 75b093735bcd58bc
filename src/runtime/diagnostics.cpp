// SPDX-License-Identifier: MIT
// Diagnostics of the Definitions module: the module-wide settings, location texts, the error
// report and the trace log.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/definitions.h"
#include "runtime/diagnostics_settings.h"
#include "runtime/text_support.h"
#include "runtime/thread_safety.h"
#include "seam/kernel.h"

namespace {

// The trace level the environment gives when it names a file but no level.
constexpr int32_t kEnvironmentTraceLevel = 7;

void RecomputeCeiling(int32_t enabled, int32_t level, bool named) {
  g_definitionsTraceCeiling.store(enabled != 0 && named ? level : kTraceCeilingOff, std::memory_order_relaxed);
}

struct Settings {
  std::atomic<int32_t> errorBoxEnabled{0};
  std::atomic<int32_t> traceEnabled{0};
  std::atomic<int32_t> traceLevel{0};
  std::atomic<bool> fileNamed{false};
  // Last in the order of the locks (object_lock.h): every trace takes it, under any other lock.
  PlainMutex fileNameMutex;
  char fileName[kTraceFileNameCapacity] GUARDED_BY(fileNameMutex) = {};

  void SetFileName(const char* name) {
    PlainMutexGuard hold(fileNameMutex);
    std::snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
    fileNamed.store(fileName[0] != '\0');
    RecomputeCeilingLocked();
  }

  // The highest level that would be written now, for the check on every lock; kept under the
  // file name's mutex so that two setters cannot leave it stale.
  void RecomputeCeilingLocked() REQUIRES(fileNameMutex) {
    RecomputeCeiling(traceEnabled.load(), traceLevel.load(), fileNamed.load());
  }

  template <class Store>
  void Change(Store store) {
    PlainMutexGuard hold(fileNameMutex);
    store();
    RecomputeCeilingLocked();
  }

  void CopyFileName(char (&out)[kTraceFileNameCapacity]) {
    PlainMutexGuard hold(fileNameMutex);
    std::memcpy(out, fileName, sizeof out);
  }

  // A user's way to switch the trace on, read once.
  void ReadEnvironment() {
    const char* file = std::getenv("MIRELUSB_TRACE_FILE");
    if (file == nullptr || file[0] == '\0') return;
    SetFileName(file);
    const char* level = std::getenv("MIRELUSB_TRACE_LEVEL");
    traceLevel.store(level != nullptr && level[0] != '\0'
                         ? static_cast<int32_t>(std::strtol(level, nullptr, 10))
                         : kEnvironmentTraceLevel);
    traceEnabled.store(1);
    PlainMutexGuard hold(fileNameMutex);
    RecomputeCeilingLocked();
  }
};

// Never destroyed: threads may still trace while the process ends. Its making sets the ceiling.
Settings& TheSettings() {
  static Settings* const settings = [] {
    Settings* created = new Settings;
    created->ReadEnvironment();
    PlainMutexGuard hold(created->fileNameMutex);
    created->RecomputeCeilingLocked();
    return created;
  }();
  return *settings;
}

// Composes one entry (the time stamp line, then ": " and the line chosen by which texts are
// present) and appends it to the trace file in one write.
void WriteEntry(const char* location, const char* message) {
  Settings& settings = TheSettings();
  char fileName[kTraceFileNameCapacity];
  settings.CopyFileName(fileName);
  if (fileName[0] == '\0') return;
  char stamp[30];
  Sys_CTimeText(stamp);
  const size_t size = std::strlen(stamp) + (location ? std::strlen(location) : 0) +
                      (message ? std::strlen(message) : 0) + 32;
  char* entry = static_cast<char*>(std::calloc(size, 1));
  if (entry == nullptr) return;
  int length;
  if (location != nullptr && message != nullptr) {
    length = std::snprintf(entry, size, "%s: %s: %s\n", stamp, location, message);
  } else if (location != nullptr) {
    length = std::snprintf(entry, size, "%s: %s:no message\n", stamp, location);
  } else if (message != nullptr) {
    length = std::snprintf(entry, size, "%s: No path: %s\n", stamp, message);
  } else {
    length = std::snprintf(entry, size, "%s: no path no message \n", stamp);
  }
  // Writing the file must not disturb the last error that the caller may be about to report.
  const uint32_t lastError = Sys_LastErrorGet();
  if (length > 0) Sys_FileAppend(fileName, entry, static_cast<size_t>(length));
  Sys_LastErrorSet(lastError);
  Definitions_ReleaseZeroed(entry, size);
}

void ShowErrorBox(const char* location, uint32_t code) {
  static const WideChar kNoText[] = {0};
  WideChar* wideLocation = Definitions_ToWide(location != nullptr ? location : "");
  WideChar* message = Sys_MessageTextNew(code);
  const WideChar* messageText = message != nullptr ? message : kNoText;
  // The two texts plus 40 characters for the rest of the format and the code.
  const size_t capacity =
      Definitions_WideLength(wideLocation) + Definitions_WideLength(messageText) + 40;
  WideChar* box = static_cast<WideChar*>(std::calloc(capacity, sizeof(WideChar)));
  if (box != nullptr && wideLocation != nullptr) {
    Definitions_FormatWide(box, static_cast<uint32_t>(capacity), u"%s failed with error %X: %s",
                           wideLocation, code, messageText);
    Sys_MessageBox(box, u"Error");
  }
  Definitions_ReleaseZeroed(box, capacity * sizeof(WideChar));
  Sys_MessageTextFree(message);
  Definitions_FreeWide(wideLocation);
}

}  // namespace

void Definitions_ErrorBoxEnabledSet(int32_t enabled) { TheSettings().errorBoxEnabled.store(enabled); }
void Definitions_TraceEnabledSet(int32_t enabled) {
  Settings& settings = TheSettings();
  settings.Change([&] { settings.traceEnabled.store(enabled); });
}
void Definitions_TraceLevelSet(int32_t level) {
  Settings& settings = TheSettings();
  settings.Change([&] { settings.traceLevel.store(level); });
}
void Definitions_TraceFileNameSet(const char* fileName) { TheSettings().SetFileName(fileName); }

std::atomic<int32_t> g_definitionsTraceCeiling{kTraceCeilingUnknown};

bool Definitions_TraceWanted(int32_t level) {
  if (!Definitions_TraceMayWrite(level)) return false;
  Settings& settings = TheSettings();
  return settings.traceEnabled.load() != 0 && level <= settings.traceLevel.load() &&
         settings.fileNamed.load();
}

char* Definitions_Location(const char* operation, const char* sourceFile, int32_t line) {
  if (operation == nullptr || sourceFile == nullptr) {
    return static_cast<char*>(std::calloc(1, 1));
  }
  // "->" twice, a line of at most 11 characters, the terminator: 16 bytes besides the names.
  const size_t size = std::strlen(sourceFile) + std::strlen(operation) + 16;
  char* location = static_cast<char*>(std::calloc(size, 1));
  if (location != nullptr) std::snprintf(location, size, "%s->%s->%d", sourceFile, operation, line);
  return location;
}

void Definitions_ShowLastError(char* location) {
  // Read first: anything below may change the calling thread's last error.
  const uint32_t code = Sys_LastErrorGet();
  if (TheSettings().errorBoxEnabled.load() != 0) ShowErrorBox(location, code);
  Definitions_FreeText(location);
  Sys_LastErrorSet(code);
}

void Definitions_Trace(char* location, const char* message, int32_t level) {
  if (Definitions_TraceWanted(level)) WriteEntry(location, message);
  Definitions_FreeText(location);
}

void Definitions_TraceAt(const char* operation, const char* sourceFile, int32_t line,
                         const char* message, int32_t level) {
  if (!Definitions_TraceMayWrite(level) || !Definitions_TraceWanted(level)) return;
  char* location = Definitions_Location(operation, sourceFile, line);
  WriteEntry(location, message);
  Definitions_FreeText(location);
}
