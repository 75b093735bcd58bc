// SPDX-License-Identifier: MIT
// send_receive: writes a message to a device and reads it back. On real hardware the device
// needs a loopback plug (its TX joined to its RX); built with MIREL_EXAMPLE_SIMULATE it puts a
// device in loopback on the simulated bus.
//
// Usage: send_receive [SERIAL] (MIREL0001 when none is given).
#include <cstdio>
#include <cstring>

#include "example_support.h"
#include "ftd2xx.h"

// ---- Simulated bus only: a program for real devices leaves this block out ------------------
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static bool PlugInLoopbackDevice(const char* serial) {
  const int id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
  return id > 0 && MirelSim_SetLoopback(id, 1) == 0;
}
#endif
// ---- End of the simulated bus block ---------------------------------------------------------

// Writes the message and reads until as many bytes came back or a read brought none: a read
// ends when its buffer is full or when no byte arrived within the read timeout.
static bool Exchange(FT_HANDLE handle, const char* message) {
  char back[64] = {};
  const DWORD length = static_cast<DWORD>(std::strlen(message));
  DWORD written = 0, got = 0, received = 0;
  if (!Succeeded(FT_SetBaudRate(handle, FT_BAUD_115200), "FT_SetBaudRate") ||
      !Succeeded(FT_SetTimeouts(handle, 200, 200), "FT_SetTimeouts") ||
      !Succeeded(FT_Write(handle, const_cast<char*>(message), length, &written), "FT_Write")) {
    return false;
  }
  do {
    if (!Succeeded(FT_Read(handle, back + got, length - got, &received), "FT_Read")) return false;
    got += received;
  } while (got < length && received != 0);
  std::printf("sent %lu bytes, read back %lu: %s\n", static_cast<unsigned long>(written),
              static_cast<unsigned long>(got), back);
  return got == length && std::memcmp(back, message, length) == 0;
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInLoopbackDevice(serial)) return 1;
#endif
  FT_HANDLE handle = OpenWhenListed(serial, 3000);
  if (handle == nullptr) return 1;
  const bool echoed = Exchange(handle, "Hello, Mirel!");
  return Succeeded(FT_Close(handle), "FT_Close") && echoed ? 0 : 1;
}
