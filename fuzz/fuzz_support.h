// SPDX-License-Identifier: MIT
// What the fuzz targets share: a heap copy of exactly the bytes a parser is given, so that
// AddressSanitizer stops any read past them, and a check that stops the run when a parser's
// promise does not hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Exactly `size` bytes on the heap (one when size is 0, so that the pointer is never null).
struct Block {
  explicit Block(const void* from, size_t size) : bytes(new uint8_t[size == 0 ? 1 : size]), size(size) {
    if (size != 0) std::memcpy(bytes.get(), from, size);
  }
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

// The rest of the input as a block of its own.
inline Block RestAsBlock(FuzzedDataProvider& input) {
  const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
  return Block(rest.data(), rest.size());
}

// The count that a driver may report for an answer of `size` bytes, chosen by the input: the
// true one or less, a little more, or anything at all.
struct ClaimedLength {
  explicit ClaimedLength(FuzzedDataProvider& input)
      : mode(input.ConsumeIntegral<uint8_t>()), any(input.ConsumeIntegral<uint32_t>()) {}
  uint32_t For(size_t size) const {
    switch (mode % 4) {
      case 0: return any;
      case 1: return static_cast<uint32_t>(size + any % 9);
      default: return static_cast<uint32_t>(any % (size + 1));
    }
  }
  uint8_t mode;
  uint32_t any;
};
