// SPDX-License-Identifier: MIT
// How the simulated driver fails: the last error of the calling thread, and the refusals that a
// test asked for.
#pragma once
#include <cstdint>

#include "seam/kernel.h"

namespace mirelsim {

// Sets the calling thread's last error and returns value: how every failing call ends.
template <typename T>
T Fail(uint32_t error, T value) {
  Sys_LastErrorSet(error);
  return value;
}
inline bool Fail(uint32_t error) { return Fail(error, false); }

// Counts down the refusals a test asked for: -1 refuses every time, 0 none.
struct FaultCounter {
  int remaining = 0;
  bool Take() {
    if (remaining == 0) return false;
    if (remaining > 0) --remaining;
    return true;
  }
};

}  // namespace mirelsim
