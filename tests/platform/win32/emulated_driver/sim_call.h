// SPDX-License-Identifier: MIT
// The simulator's control API (mirelsim.h) between MirelSim-driver.dll and the device host: one
// MirelDrvSimCall request per entry, carried by the driver to the host, which runs the entry on
// its simulated bus.
#pragma once
#include <cstdint>

enum class SimCall : uint32_t {
  AddDevice = 1,  // a: vid, b: pid, c: 1 with a serial number (the bytes, NUL-terminated)
  Unplug,
  Plug,
  InterfacePath,  // a: capacity; out: the path
  SetSerial,      // c: 1 with a serial number (the bytes)
  SetLoopback,    // a: on
  Send,           // the bytes
  Received,       // a: capacity, b: 1 to take bytes (0: count only); out: the bytes
  VendorRequests, // a: capacity; out: the records
  ControlLog,     // a: capacity; out: the codes
  DriverTimeout,
  Configuration,
  SetConfiguration,  // a: value
  IsAcquired,
  OpenHandles,
  PendingTransfers,  // a: endpoint
  SetPipes,          // a: count; the records
  SetDescriptor,     // a: type, b: index, c: 1 with bytes (the bytes)
  StallPipe,         // a: endpoint, b: on
  SetWriteLimit,     // a: bytes
  SetPacing,         // a: on
  FailIoctl,         // a: code, b: times
  FailTransfer,      // a: endpoint, b: times
  Settled,           // result 0 when the host's bus and the driver are settled; value: activity
  SetProduct,        // c: 1 with a product string (the bytes)
  SetModemStatus,    // a: modem status bits, b: line status bits
  ModemControl,
  SetSilent,         // a: on
};

#pragma pack(push, 1)
struct SimCallArgs {
  SimCall call;
  int32_t id;
  uint32_t a, b, c;
};  // followed by the input bytes

struct SimCallResult {
  int32_t result;  // the entry's result (an unsigned one as its bit pattern)
  uint32_t value;
};  // followed by the output bytes
#pragma pack(pop)
