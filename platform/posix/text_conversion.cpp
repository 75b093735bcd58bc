// SPDX-License-Identifier: MIT
// Narrow text on Linux is UTF-8; wide text is UTF-16. Both conversions stop before a character
// that would not fit whole (a surrogate pair or a multibyte sequence is never cut) and always
// terminate the destination. Malformed input becomes U+FFFD (to wide) or '?' (to narrow).
#include "seam/kernel.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text, advancing it. Malformed or overlong sequences, surrogates
// and values past U+10FFFF give U+FFFD and consume one byte.
char32_t DecodeUtf8(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int trailing;
  char32_t value;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    trailing = 1, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    trailing = 2, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    trailing = 3, value = lead & 0x07, smallest = 0x10000;
  } else {
    return kReplacement;
  }
  const unsigned char* cursor = text;
  for (int i = 0; i < trailing; ++i, ++cursor) {
    if ((*cursor & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (*cursor & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  text = cursor;
  return value;
}

// Decodes one UTF-16 character at text, advancing it; an unpaired surrogate gives 0xFFFFFFFF.
constexpr char32_t kUnpaired = 0xFFFFFFFF;
char32_t DecodeUtf16(const WideChar*& text) {
  const char32_t first = *text++;
  if (first < 0xD800 || first > 0xDFFF) return first;
  if (first >= 0xDC00 || *text < 0xDC00 || *text > 0xDFFF) return kUnpaired;
  const char32_t second = *text++;
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

size_t EncodeUtf8(char32_t value, unsigned char out[4]) {
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
  return 4;
}

}  // namespace

size_t Sys_NarrowToWide(WideChar* destination, size_t capacity, const char* source) {
  if (destination == nullptr || capacity == 0) return 0;
  size_t written = 0;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(source);
  while (cursor != nullptr && *cursor != 0) {
    const char32_t value = DecodeUtf8(cursor);
    const size_t units = value >= 0x10000 ? 2 : 1;
    if (written + units > capacity - 1) break;
    if (units == 2) {
      destination[written++] = static_cast<WideChar>(0xD800 + ((value - 0x10000) >> 10));
      destination[written++] = static_cast<WideChar>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      destination[written++] = static_cast<WideChar>(value);
    }
  }
  destination[written] = 0;
  return written;
}

size_t Sys_WideToNarrow(char* destination, size_t capacity, const WideChar* source) {
  if (destination == nullptr || capacity == 0) return 0;
  size_t written = 0;
  const WideChar* cursor = source;
  while (cursor != nullptr && *cursor != 0) {
    const char32_t value = DecodeUtf16(cursor);
    unsigned char bytes[4] = {'?'};
    const size_t count = value == kUnpaired ? 1 : EncodeUtf8(value, bytes);
    if (written + count > capacity - 1) break;
    for (size_t i = 0; i < count; ++i) destination[written++] = static_cast<char>(bytes[i]);
  }
  destination[written] = '\0';
  return written;
}
