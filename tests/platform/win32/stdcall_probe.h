// SPDX-License-Identifier: MIT
// Calls an entry of the __stdcall convention through a bare address and reports whether the
// entry removed exactly the arguments that were pushed for it.
#pragma once
#include <cstdint>

struct StdcallOutcome {
  uint32_t result;     // what the entry returned in EAX
  int32_t stackDelta;  // bytes by which ESP differs from a balanced return; 0 when balanced
};

// Pushes count 32-bit arguments (arguments[0] is the first) and calls entry.
StdcallOutcome CallStdcall(const void* entry, const uint32_t* arguments, uint32_t count);
