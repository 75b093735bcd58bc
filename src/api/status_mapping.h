// How an internal result becomes the D2XX status that an export returns.
#pragma once
#include "ftd2xx.h"
#include "runtime/results.h"

// Pure. Results 15 and above (15: the object is already in the list) give FT_OK, so that a
// second registration or a second addition of a device is not reported as a failure.
FT_STATUS MirelUsb_StatusFromResult(Result result);
