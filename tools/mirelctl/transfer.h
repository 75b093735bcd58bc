// Moving bytes through an open device: writes cut into chunks, reads until enough came or the
// device fell silent, and the verified loopback.
#pragma once
#include <cstdint>

#include "ftd2xx.h"
#include "progress.h"

// FT_Write of at most `chunk` bytes at a time until all went out; the bar follows. Reports a
// failed or short write and returns false.
bool WriteAll(FT_HANDLE handle, const uint8_t* bytes, uint64_t count, uint32_t chunk, ProgressBar* bar);

// FT_Read until `count` bytes came or a read brought none (the read timeout passed without a
// new byte); *got receives how many came. Reports a failed read and returns false.
bool ReadUpTo(FT_HANDLE handle, uint8_t* bytes, uint32_t count, uint32_t* got);

// The byte at `offset` of the loopback pattern: no period short enough for a lost, doubled or
// shifted block of bytes to go unnoticed.
uint8_t PatternByte(uint64_t offset);

// Writes `count` bytes of the pattern chunk by chunk, reads each chunk back and compares every
// byte; prints the bar and, on success, the throughput. Reports the first fault and returns false.
bool RunLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t timeoutMs);
