// SPDX-License-Identifier: MIT
#include "status.h"

#include <cstdio>

const char* StatusName(FT_STATUS status) {
// #name turns the constant's own spelling into the string, so a label and its text cannot differ.
#define MIREL_STATUS_NAME(name) \
  case name: return #name;
  switch (status) {
    MIREL_STATUS_NAME(FT_OK)
    MIREL_STATUS_NAME(FT_INVALID_HANDLE)
    MIREL_STATUS_NAME(FT_DEVICE_NOT_FOUND)
    MIREL_STATUS_NAME(FT_DEVICE_NOT_OPENED)
    MIREL_STATUS_NAME(FT_IO_ERROR)
    MIREL_STATUS_NAME(FT_INSUFFICIENT_RESOURCES)
    MIREL_STATUS_NAME(FT_INVALID_PARAMETER)
    MIREL_STATUS_NAME(FT_INVALID_BAUD_RATE)
    MIREL_STATUS_NAME(FT_DEVICE_NOT_OPENED_FOR_ERASE)
    MIREL_STATUS_NAME(FT_DEVICE_NOT_OPENED_FOR_WRITE)
    MIREL_STATUS_NAME(FT_FAILED_TO_WRITE_DEVICE)
    MIREL_STATUS_NAME(FT_EEPROM_READ_FAILED)
    MIREL_STATUS_NAME(FT_EEPROM_WRITE_FAILED)
    MIREL_STATUS_NAME(FT_EEPROM_ERASE_FAILED)
    MIREL_STATUS_NAME(FT_EEPROM_NOT_PRESENT)
    MIREL_STATUS_NAME(FT_EEPROM_NOT_PROGRAMMED)
    MIREL_STATUS_NAME(FT_INVALID_ARGS)
    MIREL_STATUS_NAME(FT_NOT_SUPPORTED)
    MIREL_STATUS_NAME(FT_OTHER_ERROR)
    MIREL_STATUS_NAME(FT_DEVICE_LIST_NOT_READY)
    default: return "unknown status";
  }
#undef MIREL_STATUS_NAME
}

void ReportError(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "mirelctl: %s\n", line.c_str());
  std::fflush(stderr);
}

bool Failed(const std::string& what, FT_STATUS status, const std::string& hint) {
  // The number is printed beside the name, so a status without a name can still be identified.
  // FT_IO_ERROR ends the line as "FT_IO_ERROR (4)".
  ReportError(what + " failed: " + StatusName(status) + " (" + std::to_string(status) + ")");
  if (!hint.empty()) ReportError(hint);
  return false;
}

bool Failed(const std::string& message) {
  ReportError(message);
  return false;
}

// Failed runs only when the status is not FT_OK, and its constant false then becomes the result.
bool Succeeded(FT_STATUS status, const std::string& what) { return status == FT_OK || Failed(what, status); }
