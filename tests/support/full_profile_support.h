// What the full-profile tests share beside the exports fixture: waiting for a condition that a
// background thread brings about, and the bytes the host has received.
#pragma once
#include <functional>
#include <vector>

#include "support/exports_fixture.h"

// Polls the condition every millisecond until it holds or timeoutMs passed; whether it held.
// The limit is generous: it only bounds a test that fails.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 5000);

// FT_GetQueueStatus, expected to succeed.
DWORD Queued(FT_HANDLE handle);
// FT_GetModemStatus, expected to succeed.
ULONG ModemStatus(FT_HANDLE handle);
// FT_Read of up to `wanted` bytes, expected to succeed: the bytes it gave.
std::vector<uint8_t> ReadBytes(FT_HANDLE handle, DWORD wanted);
// 0, 1, 2, ... as bytes.
std::vector<uint8_t> Counting(size_t count);
