// SPDX-License-Identifier: MIT
// The device-interface broadcast record that the system sends with a device change: its size
// (4 bytes), the device type, a reserved word, the interface class GUID at byte 12 and the
// zero-terminated UTF-16 interface path from byte 28, all within the size that the record gives
// itself. Plain code without a system header, so that it is checked on every platform.
#pragma once
#include <cstddef>
#include <cstdint>

#include "seam/types.h"

enum : size_t {
  BroadcastClassOffset = 12,
  BroadcastPathOffset = 28,
};

// What a device change tells about an interface.
struct BroadcastInterface {
  Guid interfaceClass;
  const WideChar* path;  // within the record, zero-terminated
};

// Reads a record of which `available` bytes may be read. True, with the class and the path, when
// the size field lies within the available bytes and the path ends with a zero unit within the
// size it gives; false for anything else (also a missing record), and nothing is read past
// either bound. The path points into the record: it is as aligned as the record.
bool Broadcast_ReadInterface(const unsigned char* record, size_t available, BroadcastInterface* out);
