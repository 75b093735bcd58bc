// Kernel services for the error report: the thread's last error, the system's message text for
// a code, and the message box.
#include "seam/kernel.h"
#include "win32/win32_seam.h"

uint32_t Sys_LastErrorGet() {
  return GetLastError();
}

void Sys_LastErrorSet(uint32_t code) {
  SetLastError(code);
}

WideChar* Sys_MessageTextNew(uint32_t code) {
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD neutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its new block where the buffer would go.
  const DWORD length = FormatMessageW(flags, nullptr, code, neutralLanguage,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  return length == 0 ? nullptr : reinterpret_cast<WideChar*>(text);
}

void Sys_MessageTextFree(WideChar* text) {
  if (text != nullptr) LocalFree(text);
}

void Sys_MessageBox(const WideChar* text, const WideChar* caption) {
  MessageBoxW(nullptr, SystemText(text), SystemText(caption), MB_OK);
}
