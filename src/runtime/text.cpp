// SPDX-License-Identifier: MIT
// Text helpers of the Definitions module: the three-way compare (the class check), copies
// (plain and upper-case), narrow/wide conversion, and releasing texts.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/definitions.h"
#include "runtime/text_support.h"
#include "seam/kernel.h"

void Definitions_ReleaseZeroed(void* block, size_t size) {
  if (block == nullptr) return;
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
  std::free(block);
}

size_t Definitions_WideLength(const WideChar* text) {
  size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  return length;
}

namespace {

int Folded(unsigned char byte) { return static_cast<unsigned char>(std::toupper(byte)); }

}  // namespace

// Case folding compares the upper-case forms byte by byte instead of on upper-case copies: the
// answer is the same, and it cannot fail for want of memory.
int32_t Definitions_Compare(const char* a, const char* b, int32_t caseFolding) {
  if (a == b) return 0;
  if (b == nullptr) return 1;
  if (a == nullptr) return -1;
  const size_t lengthA = std::strlen(a);
  const size_t lengthB = std::strlen(b);
  const size_t shorter = lengthA < lengthB ? lengthA : lengthB;
  for (size_t i = 0; i < shorter; ++i) {
    int byteA = static_cast<unsigned char>(a[i]);
    int byteB = static_cast<unsigned char>(b[i]);
    if (caseFolding != 0) {
      byteA = Folded(static_cast<unsigned char>(byteA));
      byteB = Folded(static_cast<unsigned char>(byteB));
    }
    if (byteA != byteB) return byteA - byteB;
  }
  if (lengthA == lengthB) return 0;
  return lengthA < lengthB ? -1 : 1;
}

char* Definitions_CopyPart(const char* start, size_t length) {
  char* copy = static_cast<char*>(std::calloc(length + 1, 1));
  if (copy != nullptr && length != 0) std::memcpy(copy, start, length);
  return copy;
}

char* Definitions_CopyText(const char* text) {
  return text != nullptr ? Definitions_CopyPart(text, std::strlen(text)) : nullptr;
}

char* Definitions_ToUpper(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  char* upper = static_cast<char*>(std::calloc(length + 1, 1));
  if (upper == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i) {
    upper[i] = static_cast<char>(Folded(static_cast<unsigned char>(text[i])));
  }
  return upper;
}

WideChar* Definitions_ToWide(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t capacity = std::strlen(text) + 1;
  WideChar* wide = static_cast<WideChar*>(std::calloc(capacity, sizeof(WideChar)));
  if (wide != nullptr) Sys_NarrowToWide(wide, capacity, text);
  return wide;
}

// One byte per wide unit: characters that need more bytes may cut the end of the text.
char* Definitions_ToNarrow(const WideChar* text) {
  if (text == nullptr) return nullptr;
  const size_t capacity = Definitions_WideLength(text) + 1;
  char* narrow = static_cast<char*>(std::calloc(capacity, 1));
  if (narrow != nullptr) Sys_WideToNarrow(narrow, capacity, text);
  return narrow;
}

void Definitions_FreeText(char* text) {
  if (text != nullptr) Definitions_ReleaseZeroed(text, std::strlen(text) + 1);
}

void Definitions_FreeWide(WideChar* text) {
  if (text != nullptr) {
    Definitions_ReleaseZeroed(text, (Definitions_WideLength(text) + 1) * sizeof(WideChar));
  }
}
