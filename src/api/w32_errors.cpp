// SPDX-License-Identifier: MIT
// The Win32-style error codes. See w32_errors.h.
#include "api/w32_errors.h"

namespace {

struct StatusError {
  FT_STATUS status;
  DWORD error;
};

constexpr StatusError kErrors[] = {
    {FT_OK, ERROR_SUCCESS},
    {FT_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {FT_DEVICE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {FT_DEVICE_NOT_OPENED, ERROR_ACCESS_DENIED},
    {FT_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {FT_INVALID_BAUD_RATE, ERROR_INVALID_PARAMETER},
    {FT_INVALID_ARGS, ERROR_DEVICE_NOT_CONNECTED},
    {FT_INSUFFICIENT_RESOURCES, ERROR_NOT_ENOUGH_MEMORY},
    {FT_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
};

}  // namespace

DWORD W32Errors_FromStatus(FT_STATUS status) {
  for (const StatusError& row : kErrors) {
    if (row.status == status) return row.error;
  }
  return ERROR_GEN_FAILURE;
}
