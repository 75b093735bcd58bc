// SPDX-License-Identifier: MIT
#include "library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstdlib>
#endif

namespace {

D2xxEntries g_d2xx = {};
SimEntries g_sim = {};
bool g_loaded = false;
LibraryKind g_kind = LibraryKind::Devices;

#if defined(_WIN32)
using Symbol = FARPROC;
#else
using Symbol = void*;
#endif

// One entry to resolve: its exported name, whether only the simulated library has it, and where
// its address goes (a function of the table, so that each slot keeps its own type).
struct Entry {
  const char* name;
  bool simulatedOnly;
  void (*store)(Symbol symbol);
};

template <typename Function>
Function As(Symbol symbol) {
  // Through void (*)(void), the function type that converts to every other one without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(symbol));
}

#define MIRELCTL_ENTRY(table, name, simulatedOnly) \
  { #name, simulatedOnly, [](Symbol symbol) { table.name = As<decltype(table.name)>(symbol); } }

const Entry kEntries[] = {
    MIRELCTL_ENTRY(g_d2xx, FT_CreateDeviceInfoList, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetDeviceInfoList, false),
    MIRELCTL_ENTRY(g_d2xx, FT_OpenEx, false),
    MIRELCTL_ENTRY(g_d2xx, FT_Close, false),
    MIRELCTL_ENTRY(g_d2xx, FT_Read, false),
    MIRELCTL_ENTRY(g_d2xx, FT_Write, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetBaudRate, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetDataCharacteristics, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetFlowControl, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetTimeouts, false),
    MIRELCTL_ENTRY(g_d2xx, FT_ResetDevice, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetLibraryVersion, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetQueueStatus, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetStatus, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetModemStatus, false),
    MIRELCTL_ENTRY(g_d2xx, FT_GetLatencyTimer, false),
    MIRELCTL_ENTRY(g_d2xx, FT_Purge, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetEventNotification, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetDtr, false),
    MIRELCTL_ENTRY(g_d2xx, FT_ClrDtr, false),
    MIRELCTL_ENTRY(g_d2xx, FT_SetRts, false),
    MIRELCTL_ENTRY(g_d2xx, FT_ClrRts, false),
    MIRELCTL_ENTRY(g_sim, MirelSim_AddDevice, true),
    MIRELCTL_ENTRY(g_sim, MirelSim_SetLoopback, true),
    MIRELCTL_ENTRY(g_sim, MirelSim_WaitSettled, true),
    MIRELCTL_ENTRY(g_sim, MirelSim_Unplug, true),
    MIRELCTL_ENTRY(g_sim, MirelSim_Plug, true),
    MIRELCTL_ENTRY(g_sim, MirelSim_SetPacing, true),
};

#undef MIRELCTL_ENTRY

#if defined(_WIN32)
using Module = HMODULE;

std::string SystemReason(DWORD code) {
  char text[256] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

// Only the program's own folder and the system's: never the current directory, where anyone
// may have left a DLL of that name.
Module Open(const char* file, std::string* reason) {
  Module module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) *reason = SystemReason(GetLastError());
  return module;
}
Symbol Find(Module module, const char* name) { return GetProcAddress(module, name); }
void Close(Module module) { FreeLibrary(module); }
// The DLL has a C runtime of its own: it reads the process's environment block.
void ChooseFullProfile() { SetEnvironmentVariableW(L"MIRELUSB_D2XX", L"full"); }
#else
using Module = void*;

Module Open(const char* file, std::string* reason) {
  Module module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) *reason = dlerror();
  return module;
}
Symbol Find(Module module, const char* name) { return dlsym(module, name); }
void Close(Module module) { dlclose(module); }
void ChooseFullProfile() { setenv("MIRELUSB_D2XX", "full", 1); }
#endif

}  // namespace

const char* LibraryFileName(LibraryKind kind) {
#if defined(_WIN32)
  return kind == LibraryKind::Simulated ? "MirelUsb-sim.dll" : "MirelUsb.dll";
#else
  return kind == LibraryKind::Simulated ? "libmirelusb-sim.so.1" : "libmirelusb.so.1";
#endif
}

bool LoadD2xxLibrary(LibraryKind kind, std::string* error) {
  if (g_loaded) {
    if (g_kind == kind) return true;
    *error = std::string("another library than ") + LibraryFileName(kind) + " is loaded already";
    return false;
  }
  // The library reads its profile once, at its first exported call: mirelctl, like the hosts it
  // stands for, wants the D2XX calls that do real work (purge, queue and modem status).
  ChooseFullProfile();
  const char* file = LibraryFileName(kind);
  std::string reason;
  const Module module = Open(file, &reason);
  if (module == nullptr) {
    *error = std::string("cannot load ") + file + ": " + reason;
    return false;
  }
  for (const Entry& entry : kEntries) {
    if (entry.simulatedOnly && kind != LibraryKind::Simulated) continue;
    const Symbol symbol = Find(module, entry.name);
    if (symbol == nullptr) {
      *error = std::string(file) + " has no entry " + entry.name;
      g_d2xx = {};
      g_sim = {};
      Close(module);
      return false;
    }
    entry.store(symbol);
  }
  g_loaded = true;
  g_kind = kind;
  return true;
}

LibraryKind LoadedLibraryKind() { return g_kind; }

const D2xxEntries& D2xx() { return g_d2xx; }

const SimEntries& Sim() { return g_sim; }
