// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "port_state.h"

#include "commands.h"
#include "device_list.h"
#include "library.h"
#include "status.h"

namespace {

struct Bit {
  ULONG mask;
  const char* name;
};
// The modem status byte, then the line status byte, as the device sends them in front of every
// IN packet.
constexpr Bit kModemBits[] = {{0x10, "CTS"}, {0x20, "DSR"}, {0x40, "RI"}, {0x80, "DCD"}};
constexpr Bit kLineBits[] = {{0x01, "data ready"},       {0x02, "overrun"},         {0x04, "parity error"},
                             {0x08, "framing error"},    {0x10, "break"},           {0x20, "transmit holding empty"},
                             {0x40, "transmitter empty"}, {0x80, "receive FIFO error"}};

// "0x30 (CTS DSR)"; "0x00 (none)".
template <size_t N>
std::string DescribeBits(ULONG value, const Bit (&bits)[N]) {
  // Names follow the order of the table, joined by commas: a modem status of 0x60 gives "0x60
  // (DSR, RI)". A bit without a table entry shows only in the hexadecimal value.
  std::string names;
  for (const Bit& bit : bits) {
    if ((value & bit.mask) != 0) names += (names.empty() ? "" : ", ") + std::string(bit.name);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%02lx", static_cast<unsigned long>(value));
  return std::string(hex) + " (" + (names.empty() ? "none" : names) + ")";
}

}  // namespace

bool PrintPortState(const Port& port) {
  const FT_HANDLE handle = port.Handle();
  ULONG modem = 0;
  DWORD received = 0, toSend = 0, events = 0;
  UCHAR latency = 0;
  // All the values are fetched before anything is printed, so a failed call leaves no partial
  // report on standard output.
  if (!Succeeded(D2xx().FT_GetModemStatus(handle, &modem), "FT_GetModemStatus") ||
      !Succeeded(D2xx().FT_GetStatus(handle, &received, &toSend, &events), "FT_GetStatus") ||
      !Succeeded(D2xx().FT_GetLatencyTimer(handle, &latency), "FT_GetLatencyTimer")) {
    return false;
  }
  std::printf("%s\n", port.Serial().c_str());
  std::printf("   modem status %s\n", DescribeBits(modem & 0xFF, kModemBits).c_str());
  std::printf("   line status  %s\n", DescribeBits((modem >> 8) & 0xFF, kLineBits).c_str());
  std::printf("   receive queue %lu bytes, transmit queue %lu bytes, events 0x%lx\n", static_cast<unsigned long>(received),
              static_cast<unsigned long>(toSend), static_cast<unsigned long>(events));
  std::printf("   latency timer %u ms\n", static_cast<unsigned>(latency));
  return true;
}

bool PurgePort(const Port& port) {
  DWORD queued = 0;
  // The count has to be read first, because after the purge the queue no longer tells what was
  // dropped.
  if (!Succeeded(D2xx().FT_GetQueueStatus(port.Handle(), &queued), "FT_GetQueueStatus") ||
      !Succeeded(D2xx().FT_Purge(port.Handle(), FT_PURGE_RX | FT_PURGE_TX), "FT_Purge(FT_PURGE_RX | FT_PURGE_TX)")) {
    return false;
  }
  std::printf("%s: receive and transmit queues purged, %lu received bytes dropped\n", port.Serial().c_str(),
              static_cast<unsigned long>(queued));
  return true;
}

int CommandStatus(const Options& options) {
  Port port;
  if (!OpenNamedDevice(options, false, &port)) return kExitFailed;
  // The status bytes come in front of every IN packet, and the device sends one at least once
  // per latency timer period: a freshly opened device has told nothing before that.
  UCHAR latency = 0;
  if (!Succeeded(D2xx().FT_GetLatencyTimer(port.Handle(), &latency), "FT_GetLatencyTimer")) return kExitFailed;
  // Two full periods and a margin: a latency of 16 ms waits 42 ms.
  SleepMs(2u * latency + 10u);
  // Closing explicitly lets a failed FT_Close reach the exit status. When printing fails, the
  // Port's destructor closes the device instead.
  return ExitFor(PrintPortState(port) && port.Close());
}

int CommandPurge(const Options& options) {
  Port port;
  return ExitFor(OpenNamedDevice(options, false, &port) && PurgePort(port) && port.Close());
}
