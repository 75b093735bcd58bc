// SPDX-License-Identifier: MIT
// The status mapping. See status_mapping.h.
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

const StatusRow kStatusRows[] = {
    {ResultOk, FT_OK},
    {ResultWrongClass, FT_INVALID_HANDLE},
    {ResultMissing, FT_INVALID_ARGS},
    {ResultNoRoom, FT_OTHER_ERROR},
    {ResultNoMemory, FT_OTHER_ERROR},
    {ResultCopyFailed, FT_OTHER_ERROR},
    {ResultBadPath, FT_OTHER_ERROR},
    {ResultShortWrite, FT_FAILED_TO_WRITE_DEVICE},
    {ResultNoBytes, FT_IO_ERROR},
    {UnnamedAfterNoBytes, FT_IO_ERROR},
    {ResultRefused, FT_INVALID_PARAMETER},
    {ResultDriverFailed, FT_IO_ERROR},
    {UnnamedBeforeNotSetUp, FT_OTHER_ERROR},
    {ResultNotSetUp, FT_OTHER_ERROR},
    {UnnamedAfterNotSetUp, FT_OTHER_ERROR},
    // A second registration, or a second addition of a device to a list that holds it, is no
    // failure: FT_Close ends by listing its device once more.
    {ResultAlreadyListed, FT_OK},
};
const size_t kStatusRowCount = sizeof kStatusRows / sizeof kStatusRows[0];

FT_STATUS MirelUsb_StatusFromResult(Result result) {
  for (const StatusRow& row : kStatusRows) {
    if (row.result == result) return row.status;
  }
  return FT_OK;  // every code beyond the rows
}
