// What the POSIX kernel services share among themselves: the calling thread's last error is
// set through Sys_LastErrorSet; a few system error numbers map onto the Windows-numbered codes.
#pragma once
#include <cstdint>

// A mutex released by a thread that does not hold it (the code the system gives it).
constexpr uint32_t kErrorNotOwner = 288;

// The Windows-numbered code for an errno value.
uint32_t Posix_ErrorFromErrno(int error);
// Sets the calling thread's last error from an errno value.
void Posix_SetErrorFromErrno(int error);
