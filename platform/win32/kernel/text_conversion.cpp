// SPDX-License-Identifier: MIT
// Kernel services: conversion between narrow text (the ANSI code page) and wide text.
// A source that does not fit is cut to the longest prefix whose conversion fits; a surrogate
// pair of a wide source is never split.
#include <climits>
#include <cstring>
#include <cwchar>

#include "seam/kernel.h"
#include "win32/win32_system.h"

namespace {

int Clamped(size_t length) {
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

// The longest prefix of the source's length units whose conversion needs at most room units.
// measure(n) gives the units that the first n source units convert to (0 when n is 0); it grows
// with n, so a binary search finds the prefix.
template <typename Measure>
int FittingPrefix(int length, int room, Measure measure) {
  if (length == 0) return 0;
  const int whole = measure(length);
  if (whole > 0 && whole <= room) return length;
  int fits = 0;
  int tooLong = length;
  while (tooLong - fits > 1) {
    const int middle = fits + (tooLong - fits) / 2;
    const int needed = measure(middle);
    if (needed > 0 && needed <= room) {
      fits = middle;
    } else {
      tooLong = middle;
    }
  }
  return fits;
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

size_t Sys_NarrowToWide(WideChar* destination, size_t capacity, const char* source) {
  if (destination == nullptr || capacity == 0) return 0;
  wchar_t* out = SystemText(destination);
  const int room = Clamped(capacity - 1);
  const int length = source == nullptr ? 0 : Clamped(std::strlen(source));
  const auto convert = [&](int units, wchar_t* into, int intoSize) {
    return MultiByteToWideChar(CP_ACP, 0, source, units, into, intoSize);
  };
  const int prefix = FittingPrefix(length, room, [&](int units) { return convert(units, nullptr, 0); });
  const int written = prefix == 0 ? 0 : convert(prefix, out, room);
  out[written] = L'\0';
  return static_cast<size_t>(written);
}

size_t Sys_WideToNarrow(char* destination, size_t capacity, const WideChar* source) {
  if (destination == nullptr || capacity == 0) return 0;
  const wchar_t* in = SystemText(source);
  const int room = Clamped(capacity - 1);
  const int length = in == nullptr ? 0 : Clamped(std::wcslen(in));
  const auto convert = [&](int units, char* into, int intoSize) {
    return WideCharToMultiByte(CP_ACP, 0, in, units, into, intoSize, nullptr, nullptr);
  };
  int prefix = FittingPrefix(length, room, [&](int units) { return convert(units, nullptr, 0); });
  if (prefix > 0 && prefix < length && IsHighSurrogate(in[prefix - 1])) --prefix;
  const int written = prefix == 0 ? 0 : convert(prefix, destination, room);
  destination[written] = '\0';
  return static_cast<size_t>(written);
}
