// SPDX-License-Identifier: MIT
#include "win32/notification/broadcast_record.h"

#include <cstring>

// Checks the size field, then scans the path for its terminator; the result is written only once
// that is found, so a failure leaves it untouched.
bool Broadcast_ReadInterface(const unsigned char* record, size_t available, BroadcastInterface* out) {
  if (record == nullptr || out == nullptr || available < sizeof(uint32_t)) return false;
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof size);
  // A size below the path offset would wrap the unsigned subtraction that follows.
  if (size > available || size <= BroadcastPathOffset) return false;
  // Rounds down, leaving an odd last byte unread: size 33 gives 2 units.
  const size_t units = (size - BroadcastPathOffset) / sizeof(WideChar);
  for (size_t unit = 0; unit < units; ++unit) {
    WideChar value = 0;
    std::memcpy(&value, record + BroadcastPathOffset + unit * sizeof(WideChar), sizeof value);
    if (value != 0) continue;
    std::memcpy(&out->interfaceClass, record + BroadcastClassOffset, sizeof out->interfaceClass);
    out->path = reinterpret_cast<const WideChar*>(record + BroadcastPathOffset);
    return true;
  }
  return false;
}
