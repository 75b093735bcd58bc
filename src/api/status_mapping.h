// SPDX-License-Identifier: MIT
// How an internal result becomes the D2XX status that an export returns.
#pragma once
#include <cstddef>
#include "ftd2xx.h"
#include "runtime/results.h"

// One row of the mapping.
struct StatusRow {
  Result result;
  FT_STATUS status;
};

// The rows: every code of MIREL_RESULT_CODES (runtime/results.h) once, and the unnamed codes
// between them, which read as failures all the same. Each new code needs its row here.
extern const StatusRow kStatusRows[];
extern const size_t kStatusRowCount;

// Pure: the status of the result's row; FT_OK for every code beyond the rows (taken as
// unsigned), so that a second registration or a second addition of a device, and any code above
// ResultAlreadyListed, is not reported as a failure.
FT_STATUS MirelUsb_StatusFromResult(Result result);
