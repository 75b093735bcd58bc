// SPDX-License-Identifier: MIT
// What the Windows backend files share: the system headers, and the conversions between the
// seam's opaque types and the system's handles and wide texts.
#pragma once
#include <windows.h>

#include "seam/types.h"

static_assert(sizeof(wchar_t) == sizeof(WideChar), "the system's wide text has 16-bit units");

// The seam's mutexes, threads and timers are the system's handles themselves.
template <typename Object>
inline HANDLE HandleOf(Object* object) {
  return reinterpret_cast<HANDLE>(object);
}
template <typename Object>
inline Object* ObjectOf(HANDLE handle) {
  return reinterpret_cast<Object*>(handle);
}

inline const wchar_t* SystemText(const WideChar* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* SystemText(WideChar* text) {
  return reinterpret_cast<wchar_t*>(text);
}
