// SPDX-License-Identifier: MIT
// A host's view of MirelUsb.dll: the DLL is loaded by name from the program's folder, every entry
// of the export set is found under its undecorated name, and each call through the __stdcall
// convention gives its result and leaves the stack as it found it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stdcall_probe.h"

namespace {

struct ExportEntry {
  const char* name;
  uint32_t argumentCount;
};

// The export set, from src/api/exports.txt.
const ExportEntry exportSet[] = {
#include "export_set.inc"
};

// The statuses this host expects, with the values of the published interface: it reaches the DLL
// by address alone, as a host without the library's headers does.
constexpr uint32_t FT_OK = 0;
constexpr uint32_t FT_INVALID_HANDLE = 1;
constexpr uint32_t FT_INVALID_PARAMETER = 6;
constexpr uint32_t FT_NOT_SUPPORTED = 17;
constexpr uint32_t FT_OTHER_ERROR = 18;
// What the FT_W32_ entries answer: FALSE, and for FT_W32_CreateFile the failure value of a handle
// (INVALID_HANDLE_VALUE, all bits set).
constexpr uint32_t kFalse = 0;
constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFFu;

// The status of each entry called with every argument zero: the fixed results, and for the
// working entries the answer to a null pointer or a null handle. The registration entries set up
// device handling and have a test of their own.
struct ResultGroup {
  uint32_t status;
  std::vector<const char*> names;
};
const ResultGroup zeroArgumentStatus[] = {
    {FT_INVALID_HANDLE, {"FT_ClrDtr", "FT_ClrRts", "FT_SetDtr", "FT_SetRts"}},
    {FT_NOT_SUPPORTED, {"FT_Rescan", "FT_CyclePort", "FT_EraseEE", "FT_ResetPort", "FT_RestartInTask",
          "FT_SetBreakOff", "FT_SetBreakOn", "FT_StopInTask", "FT_W32_GetLastError", "FT_Open",
          "FT_EE_Program", "FT_EE_Read", "FT_EE_UASize", "FT_GetBitMode", "FT_GetComPortNumber",
          "FT_GetDriverVersion", "FT_GetEventStatus", "FT_GetLatencyTimer", "FT_GetModemStatus",
          "FT_GetQueueStatus", "FT_GetQueueStatusEx", "FT_Purge", "FT_Reload",
          "FT_SetDeadmanTimeout", "FT_SetDivisor", "FT_SetLatencyTimer",
          "FT_SetResetPipeRetryCount", "FT_SetWaitMask", "FT_WaitOnMask", "FT_EE_ReadConfig",
          "FT_EE_ReadECC", "FT_EE_UAWrite", "FT_EE_WriteConfig", "FT_ListDevices", "FT_ReadEE",
          "FT_SetBitMode", "FT_SetEventNotification", "FT_SetUSBParameters", "FT_WriteEE",
          "FT_EE_UARead", "FT_GetStatus", "FT_SetChars", "FT_EE_ProgramEx", "FT_EE_ReadEx",
          "FT_GetDeviceInfo", "FT_GetDeviceInfoDetail", "FT_IoCtl"}},
    {kFalse, {"FT_W32_CancelIo", "FT_W32_ClearCommBreak", "FT_W32_CloseHandle", "FT_W32_SetCommBreak",
         "FT_W32_EscapeCommFunction", "FT_W32_GetCommMask", "FT_W32_GetCommModemStatus",
         "FT_W32_GetCommState", "FT_W32_GetCommTimeouts", "FT_W32_PurgeComm",
         "FT_W32_SetCommMask", "FT_W32_SetCommState", "FT_W32_SetCommTimeouts",
         "FT_W32_ClearCommError", "FT_W32_SetupComm", "FT_W32_WaitCommEvent",
         "FT_W32_GetOverlappedResult", "FT_W32_ReadFile", "FT_W32_WriteFile"}},
    {kInvalidHandleValue, {"FT_W32_CreateFile"}},
    // A null pointer.
    {FT_INVALID_PARAMETER, {"FT_GetLibraryVersion", "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_OpenEx"}},
    // A null handle.
    {FT_INVALID_HANDLE, {"FT_Close", "FT_Read", "FT_Write", "FT_SetBaudRate", "FT_SetTimeouts",
         "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_ResetDevice"}},
};
const uint32_t notCalledHere = 0xFFFFFFFFu;
const char* const registrationEntries[] = {"MirelUsb_RegisterVIDPID", "MirelUsb_UnRegisterVIDPID",
                                           "MirelUsb_ClearRegister"};

uint32_t Word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

class ExportHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = LoadLibraryW(L"MirelUsb.dll"); }

  void SetUp() override { ASSERT_NE(library, nullptr) << "LoadLibraryW error " << GetLastError(); }

  static const ExportEntry* Find(const std::string& name) {
    for (const ExportEntry& entry : exportSet) {
      if (name == entry.name) return &entry;
    }
    return nullptr;
  }

  // Calls the entry with the arguments given, padded with zeros to its argument count.
  static StdcallOutcome Call(const char* name, std::vector<uint32_t> arguments = {}) {
    const ExportEntry* entry = Find(name);
    const FARPROC address = GetProcAddress(library, name);
    if (entry == nullptr || address == nullptr || entry->argumentCount > 8) {
      ADD_FAILURE() << name << " is not an entry of the DLL that takes at most 8 arguments";
      return {0xFFFFFFFFu, 0};
    }
    arguments.resize(entry->argumentCount, 0);
    return CallStdcall(reinterpret_cast<const void*>(address), arguments.data(),
                       entry->argumentCount);
  }

  static HMODULE library;
};
HMODULE ExportHost::library = nullptr;

TEST_F(ExportHost, EveryNameOfTheExportSetResolvesUndecorated) {
  for (const ExportEntry& entry : exportSet) {
    EXPECT_NE(GetProcAddress(library, entry.name), nullptr) << entry.name;
    const std::string decorated =
        std::string(entry.name) + "@" + std::to_string(4 * entry.argumentCount);
    EXPECT_EQ(GetProcAddress(library, decorated.c_str()), nullptr) << decorated;
  }
}

TEST_F(ExportHost, EveryEntryCalledWithZerosGivesItsStatusAndKeepsTheStack) {
  std::map<std::string, uint32_t> expected;
  for (const ResultGroup& group : zeroArgumentStatus) {
    for (const char* name : group.names) expected.emplace(name, group.status);
  }
  for (const char* name : registrationEntries) expected.emplace(name, notCalledHere);

  for (const ExportEntry& entry : exportSet) {
    const auto status = expected.find(entry.name);
    if (status == expected.end()) {
      ADD_FAILURE() << entry.name << " has no expected status";
      continue;
    }
    if (status->second != notCalledHere) {
      const StdcallOutcome outcome = Call(entry.name);
      EXPECT_EQ(outcome.result, status->second) << entry.name;
      EXPECT_EQ(outcome.stackDelta, 0) << entry.name << ", " << entry.argumentCount << " arguments";
    }
    expected.erase(status);
  }
  for (const auto& stray : expected) ADD_FAILURE() << stray.first << " is not in the export set";
}

TEST_F(ExportHost, OpenLeavesTheHandleVariableUntouched) {
  uint32_t handle = 0xA5A5A5A5u;
  const StdcallOutcome outcome = Call("FT_Open", {0, Word(&handle)});
  EXPECT_EQ(outcome.result, FT_NOT_SUPPORTED);
  EXPECT_EQ(outcome.stackDelta, 0);
  EXPECT_EQ(handle, 0xA5A5A5A5u);
}

TEST_F(ExportHost, LibraryVersionIsStored) {
  uint32_t version = 0;
  const StdcallOutcome outcome = Call("FT_GetLibraryVersion", {Word(&version)});
  EXPECT_EQ(outcome.result, FT_OK);
  EXPECT_EQ(outcome.stackDelta, 0);
  EXPECT_EQ(version, 0x00010603u);
}

// Device handling sets itself up on Windows too: its detection thread starts, and with no
// devices present the lists stay empty. Before the set-up the registration entries that need it
// answer FT_OTHER_ERROR.
TEST_F(ExportHost, DeviceHandlingSetsUpWithNoDevicesPresent) {
  uint32_t count = 0xFFFFFFFFu;
  const struct Step {
    const char* name;
    std::vector<uint32_t> arguments;
    uint32_t status;
  } steps[] = {
      {"MirelUsb_ClearRegister", {}, FT_OTHER_ERROR},
      {"MirelUsb_UnRegisterVIDPID", {0x1234, 0x5678}, FT_OTHER_ERROR},
      {"FT_CreateDeviceInfoList", {Word(&count)}, FT_OK},
      {"MirelUsb_RegisterVIDPID", {0x0403, 0x8C70}, FT_OK},  // a default pair: already registered
      {"MirelUsb_UnRegisterVIDPID", {0x1234, 0x5678}, FT_OK},
      {"MirelUsb_ClearRegister", {}, FT_OK},
  };
  for (const Step& step : steps) {
    const StdcallOutcome outcome = Call(step.name, step.arguments);
    EXPECT_EQ(outcome.result, step.status) << step.name;
    EXPECT_EQ(outcome.stackDelta, 0) << step.name;
  }
  EXPECT_EQ(count, 0u);
}

}  // namespace
