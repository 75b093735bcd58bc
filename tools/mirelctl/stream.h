// SPDX-License-Identifier: MIT
// The loopback as a streaming host runs it: a writer thread sends the pattern chunk after chunk
// while the reader takes what comes back off the receive queue, so that a paced line is kept
// busy and the device's small receive buffer never overflows.
#pragma once
#include <cstdint>

#include "ftd2xx.h"

struct StreamResult {
  bool verified = false;
  double seconds = 0;  // from the first write to the last byte read back
};

// Streams `count` bytes of the pattern (PatternByte) in writes of at most `chunk` bytes through
// a device in loopback and compares every byte that comes back; the reader gives up when
// quietMs pass without a new byte. The writer keeps at most `window` bytes on their way: no more
// than the device's receive buffer holds, so that a reader that falls behind for a moment (a busy
// machine) makes the device wait instead of overflowing. The writes' timeout must be long enough
// for a chunk to cross the line. Draws the progress bar; reports the first fault.
StreamResult StreamLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t window, uint32_t quietMs);
