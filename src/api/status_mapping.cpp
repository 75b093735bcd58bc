// SPDX-License-Identifier: MIT
#include "api/status_mapping.h"

namespace {

// Codes among the named ones that no operation returns. Each is reported like the named code
// its name points at, so that a result that ever carries one still reads as a failure.
enum : Result {
  UnnamedAfterNoBytes = ResultNoBytes + 1,
  UnnamedBeforeNotSetUp = ResultNotSetUp - 1,
  UnnamedAfterNotSetUp = ResultNotSetUp + 1,
};

}  // namespace

FT_STATUS MirelUsb_StatusFromResult(Result result) {
  switch (result) {
    case ResultOk: return FT_OK;
    case ResultWrongClass: return FT_INVALID_HANDLE;
    case ResultMissing: return FT_INVALID_ARGS;
    case ResultShortWrite: return FT_FAILED_TO_WRITE_DEVICE;
    case ResultRefused: return FT_INVALID_PARAMETER;

    case ResultNoBytes:
    case UnnamedAfterNoBytes:
    case ResultDriverFailed: return FT_IO_ERROR;

    case ResultNoRoom:
    case ResultNoMemory:
    case ResultCopyFailed:
    case ResultBadPath:
    case UnnamedBeforeNotSetUp:
    case ResultNotSetUp:
    case UnnamedAfterNotSetUp: return FT_OTHER_ERROR;

    // A second registration, or a second addition of a device to a list that holds it, is no
    // failure: FT_Close ends by listing its device once more.
    case ResultAlreadyListed:
    // Every code beyond the named ones, taken as unsigned.
    default: return FT_OK;
  }
}
