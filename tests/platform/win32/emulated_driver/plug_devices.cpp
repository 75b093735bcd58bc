// SPDX-License-Identifier: MIT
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
#include "run_command.h"
#include "support/sim_devices.h"

namespace {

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
    const int id = simdevices::Add(serial);
    if (id == 0 || MirelSim_SetLoopback(id, 1) != 0) return Fail("the device host does not answer");
  }
  if (!simdevices::Settle()) return Fail("the devices did not come up");

  std::wstring command;
  for (int i = 3; i < argc; ++i) command += (i > 3 ? L" " : L"") + Quoted(argv[i]);
  const int status = RunCommand(command);
  if (status == -1) return Fail("the command cannot be started");
  return status;
}
