// SPDX-License-Identifier: MIT
// What the POSIX kernel services share among themselves: the calling thread's last error is
// set through Sys_LastErrorSet; a few system error numbers map onto the Windows-numbered codes.
#pragma once
#include <cstdint>

// The Windows-numbered code for an errno value.
uint32_t Posix_ErrorFromErrno(int error);
// Sets the calling thread's last error from an errno value.
void Posix_SetErrorFromErrno(int error);
