// SPDX-License-Identifier: MIT
// The Win32-style timeouts (FTTIMEOUTS, FT_W32_SetCommTimeouts) with the meanings the Windows
// serial API gives them, as the deadlines of one read or one write:
//   - read interval MAXDWORD with both read totals 0: the read returns at once with what is there;
//   - read interval and read multiplier MAXDWORD, the read constant between them: the read
//     returns as soon as any byte is there, waiting at most the constant for the first;
//   - otherwise the read returns when its count is there, when multiplier x count + constant ms
//     have passed since it began (both 0: no such limit), or when the interval has passed
//     between two bytes once the first came (0: no interval limit);
//   - a write returns when its bytes went out or multiplier x count + constant ms have passed
//     since it began (both 0: no limit).
// A limit that the sum makes longer than a DWORD of milliseconds is no limit.
#pragma once
#include <cstdint>
#include "adapter/read_deadline.h"
#include "ftd2xx.h"

ReadDeadline W32Timeouts_Read(const FTTIMEOUTS& timeouts, uint32_t count);
// The limit in ms, or kNoTimeLimit.
uint32_t W32Timeouts_WriteLimitMs(const FTTIMEOUTS& timeouts, uint32_t count);
