// SPDX-License-Identifier: MIT
// The calling thread's last error, the message texts of the error codes, and the error report's
// message box, which on Linux is a line on standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/posix_errors.h"
#include "seam/kernel.h"

namespace {

// A failing call leaves its code here for its own thread, so the caller must read it on that
// thread and before another call overwrites it. One table turns errno values into these codes and
// another turns codes into text. Wide strings made or taken here pass through narrow UTF-8 buffers
// on the heap, which end with the call except for the message text, which the caller must give
// back.
thread_local uint32_t lastError = 0;

struct MessageText {
  uint32_t code;
  const char* text;
};

// Our own short texts for the codes the library sets or tests.
constexpr MessageText kMessageTexts[] = {
    {0, "No error."},
    {SYS_ERROR_FILE_NOT_FOUND, "File not found."},
    {SYS_ERROR_ACCESS_DENIED, "Access denied."},
    {SYS_ERROR_INVALID_HANDLE, "Invalid handle."},
    {SYS_ERROR_NOT_ENOUGH_MEMORY, "Not enough memory."},
    {SYS_ERROR_GEN_FAILURE, "The device does not work."},
    {SYS_ERROR_NOT_SUPPORTED, "Request not supported."},
    {SYS_ERROR_INVALID_PARAMETER, "Invalid parameter."},
    {SYS_ERROR_INSUFFICIENT_BUFFER, "Buffer too small."},
    {SYS_ERROR_WAIT_TIMEOUT, "Wait timed out."},
    {SYS_ERROR_NOT_OWNER, "The mutex is not held by the caller."},
    {SYS_ERROR_OPERATION_ABORTED, "Operation aborted."},
    {SYS_ERROR_DEVICE_NOT_CONNECTED, "Device not connected."},
};

struct ErrnoCode {
  int error;
  uint32_t code;
};

// EAGAIN counts as a lack of resources here, not as an invitation to retry.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, SYS_ERROR_FILE_NOT_FOUND},   {EACCES, SYS_ERROR_ACCESS_DENIED},
    {EPERM, SYS_ERROR_ACCESS_DENIED},     {EBADF, SYS_ERROR_INVALID_HANDLE},
    {ENOMEM, SYS_ERROR_NOT_ENOUGH_MEMORY}, {EAGAIN, SYS_ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, SYS_ERROR_INVALID_PARAMETER}, {ENOTSUP, SYS_ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, SYS_ERROR_WAIT_TIMEOUT},  {ENODEV, SYS_ERROR_DEVICE_NOT_CONNECTED},
    {ECANCELED, SYS_ERROR_OPERATION_ABORTED},
};

}  // namespace

// Meant for a call that has failed: 0 is not in the table either, so it too comes back as
// SYS_ERROR_GEN_FAILURE.
uint32_t Posix_ErrorFromErrno(int error) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error == error) return entry.code;
  }
  return SYS_ERROR_GEN_FAILURE;
}

void Posix_SetErrorFromErrno(int error) { Sys_LastErrorSet(Posix_ErrorFromErrno(error)); }

uint32_t Sys_LastErrorGet() { return lastError; }

void Sys_LastErrorSet(uint32_t code) { lastError = code; }

// The caller owns the result and returns it through Sys_MessageTextFree, which matches the calloc
// here. Null means that memory ran out.
WideChar* Sys_MessageTextNew(uint32_t code) {
  char narrow[64];
  const char* known = nullptr;
  for (const MessageText& entry : kMessageTexts) {
    if (entry.code == code) known = entry.text;
  }
  // Line ends as the system's message texts have them.
  if (known != nullptr) {
    std::snprintf(narrow, sizeof narrow, "%s\r\n", known);
  } else {
    std::snprintf(narrow, sizeof narrow, "Unknown error 0x%X.\r\n", code);
  }
  // One wide unit per byte is enough because the texts are plain ASCII; the extra one holds the
  // terminator.
  const size_t capacity = std::strlen(narrow) + 1;
  WideChar* text = static_cast<WideChar*>(std::calloc(capacity, sizeof(WideChar)));
  if (text == nullptr) return nullptr;
  Sys_NarrowToWide(text, capacity, narrow);
  return text;
}

void Sys_MessageTextFree(WideChar* text) { std::free(text); }

namespace {

// A new UTF-8 copy of a wide text (three bytes per unit always suffice), or null.
char* NarrowCopy(const WideChar* text) {
  size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  // A UTF-16 unit needs at most three bytes, and a surrogate pair takes four for its two units.
  // Five units thus get 16 bytes, terminator included, and a null text gets one.
  const size_t capacity = 3 * length + 1;
  char* narrow = static_cast<char*>(std::calloc(capacity, 1));
  if (narrow != nullptr) Sys_WideToNarrow(narrow, capacity, text);
  return narrow;
}

}  // namespace

void Sys_MessageBox(const WideChar* text, const WideChar* caption) {
  char* narrowText = NarrowCopy(text);
  char* narrowCaption = NarrowCopy(caption);
  if (narrowText != nullptr && narrowCaption != nullptr) {
    const size_t length = std::strlen(narrowText);
    // Texts from Sys_MessageTextNew already end their line; others, an empty one included, get the
    // newline added.
    const bool endsLine = length > 0 && narrowText[length - 1] == '\n';
    std::fprintf(stderr, "%s: %s%s", narrowCaption, narrowText, endsLine ? "" : "\n");
    std::fflush(stderr);
  }
  std::free(narrowText);
  std::free(narrowCaption);
}
