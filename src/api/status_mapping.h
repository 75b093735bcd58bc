// SPDX-License-Identifier: MIT
// How an internal result becomes the D2XX status that an export returns.
#pragma once
#include "ftd2xx.h"
#include "runtime/results.h"

// Pure; the table of results and their statuses is status_mapping.cpp. ResultAlreadyListed and
// every code above it give FT_OK, so that a second registration or a second addition of a
// device is not reported as a failure.
FT_STATUS MirelUsb_StatusFromResult(Result result);
