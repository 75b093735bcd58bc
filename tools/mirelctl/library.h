// SPDX-License-Identifier: MIT
// The D2XX library, loaded at run time: the library for real devices normally, the one on the
// simulated bus for --simulate and demo. mirelctl calls every entry through the tables below,
// as a host that loads the library itself does.
#pragma once
#include <string>

#include "ftd2xx.h"
#include "mirelsim.h"

enum class LibraryKind {
  Devices,    // libmirelusb.so.1, MirelUsb.dll
  Simulated,  // libmirelusb-sim.so.1, MirelUsb-sim.dll: also the simulator's control panel
};

// The entries of the D2XX interface that mirelctl calls, under their own names.
struct D2xxEntries {
  decltype(&::FT_CreateDeviceInfoList) FT_CreateDeviceInfoList;
  decltype(&::FT_GetDeviceInfoList) FT_GetDeviceInfoList;
  decltype(&::FT_OpenEx) FT_OpenEx;
  decltype(&::FT_Close) FT_Close;
  decltype(&::FT_Read) FT_Read;
  decltype(&::FT_Write) FT_Write;
  decltype(&::FT_SetBaudRate) FT_SetBaudRate;
  decltype(&::FT_SetDataCharacteristics) FT_SetDataCharacteristics;
  decltype(&::FT_SetFlowControl) FT_SetFlowControl;
  decltype(&::FT_SetTimeouts) FT_SetTimeouts;
  decltype(&::FT_ResetDevice) FT_ResetDevice;
  decltype(&::FT_GetLibraryVersion) FT_GetLibraryVersion;
  decltype(&::FT_GetQueueStatus) FT_GetQueueStatus;
  decltype(&::FT_GetStatus) FT_GetStatus;
  decltype(&::FT_GetModemStatus) FT_GetModemStatus;
  decltype(&::FT_GetLatencyTimer) FT_GetLatencyTimer;
  decltype(&::FT_Purge) FT_Purge;
  decltype(&::FT_SetEventNotification) FT_SetEventNotification;
  decltype(&::FT_SetDtr) FT_SetDtr;
  decltype(&::FT_ClrDtr) FT_ClrDtr;
  decltype(&::FT_SetRts) FT_SetRts;
  decltype(&::FT_ClrRts) FT_ClrRts;
};

// The simulator's entries that --simulate and demo use; only the simulated library has them.
struct SimEntries {
  decltype(&::MirelSim_AddDevice) MirelSim_AddDevice;
  decltype(&::MirelSim_SetLoopback) MirelSim_SetLoopback;
  decltype(&::MirelSim_WaitSettled) MirelSim_WaitSettled;
  decltype(&::MirelSim_Unplug) MirelSim_Unplug;
  decltype(&::MirelSim_Plug) MirelSim_Plug;
  decltype(&::MirelSim_SetPacing) MirelSim_SetPacing;
};

// Chooses the library's full D2XX profile (MIRELUSB_D2XX=full in the process's environment),
// loads the library of that kind and resolves every entry of its tables. On failure *error
// names the file and the system's reason and nothing is loaded. A second call for the kind that
// is loaded does nothing; the library stays loaded for the life of the process.
bool LoadD2xxLibrary(LibraryKind kind, std::string* error);
// Which library is loaded; meaningful once LoadD2xxLibrary succeeded.
LibraryKind LoadedLibraryKind();
// The file name the library of that kind is loaded by.
const char* LibraryFileName(LibraryKind kind);

// The tables of the loaded library. Sim() holds null entries unless the simulated one is loaded.
const D2xxEntries& D2xx();
const SimEntries& Sim();
