// SPDX-License-Identifier: MIT
// When a read of the receive buffer returns, written as data, so that one read serves every rule
// a host can ask for: FT_Read's read timeout and the Win32-style timeouts of
// FT_W32_SetCommTimeouts. A read takes what has arrived, asks ReadDeadline_Next whether it is
// done, and otherwise waits at most the time it gives (or until more bytes arrive) and asks again.
#pragma once
#include <cstdint>

// A time limit that is not there (for a read or a write).
constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;

struct ReadDeadline {
  uint32_t totalMs;     // since the read began; kNoTimeLimit: none
  uint32_t intervalMs;  // since the last bytes were taken, once the first were; kNoTimeLimit: none
  bool atOnce;          // done at the first look, with what is there (possibly nothing)
  bool firstBytesEnd;   // done as soon as any byte was taken
  bool intervalFromStart;  // the interval counts from the start too, before the first bytes
};

// Where a read stands: its time since it began, since it last took bytes (meaningful once it
// took some), what it took and what it wants.
struct ReadProgress {
  uint32_t elapsedMs;
  uint32_t sinceBytesMs;
  uint32_t taken;
  uint32_t wanted;
};

// Done, or not yet: then wait at most waitMs (kNoTimeLimit: until bytes arrive or the read is
// ended) before the next look.
struct ReadStep {
  bool done;
  uint32_t waitMs;
};

// FT_Read's rule: the count, or timeoutMs since the call began; 0 waits without end for the count.
ReadDeadline ReadDeadline_ForTimeout(uint32_t timeoutMs);
// The inter-byte rule: the count, or timeoutMs without new bytes (since the start or the last
// bytes); 0 looks once.
ReadDeadline ReadDeadline_ForInterByteTimeout(uint32_t timeoutMs);

// The next step: done when the count is there, at the first look of an atOnce read, once bytes
// were taken by a firstBytesEnd read, or when a limit has passed; otherwise the time to the
// nearer limit.
ReadStep ReadDeadline_Next(const ReadDeadline& deadline, const ReadProgress& progress);
