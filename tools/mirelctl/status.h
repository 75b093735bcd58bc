// SPDX-License-Identifier: MIT
// D2XX statuses by name, and the tool's one way of reporting a failure.
#pragma once
#include <string>

#include "ftd2xx.h"

// The name of every status of the D2XX interface ("FT_IO_ERROR" for FT_IO_ERROR); "unknown
// status" for any other value.
const char* StatusName(FT_STATUS status);

// Prints "mirelctl: <line>" on standard error, after flushing standard output, so that a reader
// of both sees the error after everything printed before it. Every error line goes through here.
void ReportError(const std::string& line);

// Prints "mirelctl: <what> failed: <STATUS NAME> (<value>)" and, when given, a hint on the next
// line; returns false, so that callers write `if (status != FT_OK) return Failed(...)`.
bool Failed(const std::string& what, FT_STATUS status, const std::string& hint = "");
// For failures that are not a D2XX status (data that did not verify, a file that cannot be read).
bool Failed(const std::string& message);

// true when status is FT_OK, else the report of Failed(what, status).
bool Succeeded(FT_STATUS status, const std::string& what);
