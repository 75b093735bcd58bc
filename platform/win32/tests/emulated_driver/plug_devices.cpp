// plug_devices.exe N -- COMMAND...: plugs N devices in loopback, MIREL0001 to MIREL000N, in
// behind the emulated driver (through MirelSim-driver.dll), waits until they are there, runs
// COMMAND (a program beside this one is found first) and exits with its status. The devices
// leave when this program ends. For host programs that use no simulator of their own, such as
// mirelctl.exe on real devices.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "mirelsim.h"

namespace {

// One argument as the system's command-line parsing reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

int Fail(const char* what) {
  std::fprintf(stderr, "plug_devices: %s\n", what);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int count = argc >= 4 ? _wtoi(argv[1]) : 0;
  if (count < 1 || count > 127 || std::wcscmp(argv[2], L"--") != 0) return Fail("usage: plug_devices N -- COMMAND...");
  for (int i = 1; i <= count; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "MIREL%04d", i);
    const int id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
    if (id == 0 || MirelSim_SetLoopback(id, 1) != 0) return Fail("the device host does not answer");
  }
  if (MirelSim_WaitSettled(10000) != 0) return Fail("the devices did not come up");

  std::wstring command;
  for (int i = 3; i < argc; ++i) command += (i > 3 ? L" " : L"") + Quoted(argv[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("the command cannot be started");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
