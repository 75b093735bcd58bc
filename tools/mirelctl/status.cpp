#include "status.h"

#include <cstdio>

namespace {

// In the order of their values, 0 to 19.
constexpr const char* kStatusNames[] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
};
static_assert(sizeof kStatusNames / sizeof kStatusNames[0] == FT_DEVICE_LIST_NOT_READY + 1,
              "one name per status");

}  // namespace

const char* StatusName(FT_STATUS status) {
  return status <= FT_DEVICE_LIST_NOT_READY ? kStatusNames[status] : "unknown status";
}

void ReportError(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "mirelctl: %s\n", line.c_str());
  std::fflush(stderr);
}

bool Failed(const std::string& what, FT_STATUS status, const std::string& hint) {
  ReportError(what + " failed: " + StatusName(status) + " (" + std::to_string(status) + ")");
  if (!hint.empty()) ReportError(hint);
  return false;
}

bool Failed(const std::string& message) {
  ReportError(message);
  return false;
}

bool Succeeded(FT_STATUS status, const std::string& what) { return status == FT_OK || Failed(what, status); }
