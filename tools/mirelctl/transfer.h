// SPDX-License-Identifier: MIT
// Moving bytes through an open device: writes cut into chunks, reads until enough came or the
// device fell silent, and the verified loopback.
#pragma once
#include <cstdint>
#include <string>

#include "ftd2xx.h"
#include "progress.h"

// FT_Write of at most `chunk` bytes at a time until all went out; the bar follows. Reports a
// failed or short write and returns false.
bool WriteAll(FT_HANDLE handle, const uint8_t* bytes, uint64_t count, uint32_t chunk, ProgressBar* bar);

// FT_Read until `count` bytes came or a read brought none (the read timeout passed without a
// new byte); *got receives how many came. Reports a failed read and returns false.
bool ReadUpTo(FT_HANDLE handle, uint8_t* bytes, uint32_t count, uint32_t* got);

// As a streaming host reads: FT_GetQueueStatus, and FT_Read of what the queue holds, at most
// `count` bytes; while the queue is empty, an FT_Read of one byte, which sleeps until a byte came
// or the handle's read timeout passed. Until at least `least` came or timeoutMs passed without a
// new byte (timeoutMs 0: one look); *got receives how many came. Reports a failed call and
// returns false.
bool ReadQueued(FT_HANDLE handle, uint8_t* bytes, uint32_t count, uint32_t least, uint32_t timeoutMs, uint32_t* got);

// The byte at `offset` of the loopback pattern: no period short enough for a lost, doubled or
// shifted block of bytes to go unnoticed.
uint8_t PatternByte(uint64_t offset);

// Compares bytes that came back with the pattern from `offset` on; reports the first that
// differs ("byte 150 came back as 0x3c, expected 0x3d") and returns false.
bool MatchesPattern(const uint8_t* bytes, uint32_t count, uint64_t offset);

// Writes `count` bytes of the pattern chunk by chunk, reads each chunk back (ReadUpTo: the read
// returns once the chunk is back) and compares every byte; prints the bar and, on success, the
// throughput. Reports the first fault and returns false. `note` follows the throughput on its line.
bool RunLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t timeoutMs, const std::string& note = "");
