// SPDX-License-Identifier: MIT
// The trace of the exported calls. See call_trace.h.
#include "api/call_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/definitions.h"
#include "runtime/diagnostics_settings.h"
#include "seam/kernel.h"

namespace {

// The statuses by number, as ftd2xx.h names them.
constexpr const char* kStatusNames[] = {
    "FT_OK", "FT_INVALID_HANDLE", "FT_DEVICE_NOT_FOUND", "FT_DEVICE_NOT_OPENED", "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES", "FT_INVALID_PARAMETER", "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE", "FT_DEVICE_NOT_OPENED_FOR_WRITE", "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED", "FT_EEPROM_WRITE_FAILED", "FT_EEPROM_ERASE_FAILED", "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED", "FT_INVALID_ARGS", "FT_NOT_SUPPORTED", "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY"};

// The longest text an entry shows of a host's text.
constexpr size_t kTextShown = 64;

CallTraceResult Made(bool succeeded, const char* format, ...) {
  CallTraceResult result{{}, succeeded};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(result.text, sizeof result.text, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace

CallTraceResult CallTrace_Status(FT_STATUS status) {
  if (status < sizeof kStatusNames / sizeof kStatusNames[0]) return Made(status == FT_OK, "%s", kStatusNames[status]);
  return Made(false, "status %lu", static_cast<unsigned long>(status));
}

CallTraceResult CallTrace_Bool(BOOL value) { return Made(value != FALSE, "%s", value != FALSE ? "TRUE" : "FALSE"); }

CallTraceResult CallTrace_Number(DWORD value) { return Made(true, "%lu", static_cast<unsigned long>(value)); }

CallTraceResult CallTrace_Handle(FT_HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return Made(false, "INVALID_HANDLE_VALUE");
  if (handle == nullptr) return Made(false, "NULL");
  return Made(true, "%p", handle);
}

bool CallTrace_Wanted() {
  return Definitions_TraceMayWrite(kCallTraceLevel) && Definitions_TraceWanted(kCallTraceLevel);
}

CallTraceLine::CallTraceLine(const char* exportName) { Append("%s(", exportName); }

void CallTraceLine::Append(const char* format, ...) {
  if (used_ >= sizeof text_) return;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text_ + used_, sizeof text_ - used_, format, arguments);
  va_end(arguments);
  // A text cut at the end of the entry stays cut; the entry is still written.
  if (written > 0) used_ = std::min(sizeof text_ - 1, used_ + static_cast<size_t>(written));
}

void CallTraceLine::Separate(const char* name) {
  Append("%s%s=", first_ ? "" : ", ", name);
  first_ = false;
}

void CallTraceLine::Number(const char* name, long long value, bool hex) {
  Separate(name);
  if (hex) {
    Append("0x%llx", static_cast<unsigned long long>(value));
  } else {
    Append("%lld", value);
  }
}

void CallTraceLine::Pointer(const char* name, const void* address) {
  Separate(name);
  if (address == nullptr) {
    Append("NULL");
  } else {
    Append("%p", address);
  }
}

void CallTraceLine::PointerToNumber(const char* name, const void* address, bool succeeded, long long value,
                                    bool hex) {
  Pointer(name, address);
  if (!succeeded) return;
  if (hex) {
    Append(" -> 0x%llx", static_cast<unsigned long long>(value));
  } else {
    Append(" -> %lld", value);
  }
}

void CallTraceLine::PointerToHandle(const char* name, const void* address, bool succeeded, const void* handle) {
  Pointer(name, address);
  if (!succeeded) return;
  if (handle == nullptr) {
    Append(" -> NULL");
  } else {
    Append(" -> %p", handle);
  }
}

void CallTraceLine::PointerToText(const char* name, const char* address, bool succeeded) {
  Pointer(name, address);
  if (!succeeded || address == nullptr) return;
  // At most kTextShown characters, the unprintable ones as '?'.
  char shown[kTextShown + 1] = {};
  size_t length = 0;
  while (length < kTextShown && address[length] != '\0') {
    const unsigned char c = static_cast<unsigned char>(address[length]);
    shown[length] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    ++length;
  }
  Append(" -> \"%s\"", shown);
}

void CallTraceLine::Finish(const CallTraceResult& result) {
  Append(") = %s", result.text);
  char thread[32];
  std::snprintf(thread, sizeof thread, "thread %lu", static_cast<unsigned long>(Sys_ThreadCurrentId()));
  Definitions_Trace(Definitions_CopyText(thread), text_, kCallTraceLevel);
}
