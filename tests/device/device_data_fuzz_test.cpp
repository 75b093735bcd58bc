// SPDX-License-Identifier: MIT
// Random device answers with random and lying lengths. Every buffer is a heap block of exactly
// its stated size, so AddressSanitizer stops any read or write past it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <random>

#include "device/device_data.h"

namespace {

const int kRounds = 20000;

struct Block {
  // An empty block still owns one byte although size says 0, so the pointer handed to the parser
  // refers to real storage.
  explicit Block(size_t size) : bytes(new uint8_t[size == 0 ? 1 : size]), size(size) {}
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

// A length that is mostly near the buffer's size, sometimes far beyond it.
uint32_t LyingLength(std::mt19937& random, size_t size) {
  // For a size of 10, half of the draws give 0 to 10, a quarter give 10 to 17 and a quarter give
  // any 32-bit value.
  switch (random() % 4) {
    case 0: return static_cast<uint32_t>(random());
    case 1: return static_cast<uint32_t>(size + random() % 8);
    default: return static_cast<uint32_t>(random() % (size + 1));
  }
}

TEST(DeviceDataFuzz, StringDescriptorStaysWithinItsBounds) {
  // The fixed seed repeats the same sequence in each run, so the round number in a failure message
  // is enough to find the input again.
  std::mt19937 random(20261222);
  for (int round = 0; round < kRounds; ++round) {
    Block input(random() % 300);
    for (size_t i = 0; i < input.size; ++i) input.bytes[i] = static_cast<uint8_t>(random());
    // Make a good part of them look plausible: type 3 and a length byte that may or may not agree.
    if (input.size >= 2 && random() % 2) {
      input.bytes[1] = DescriptorTypeString;
      // The cast keeps the low eight bits, so a block of 260 bytes gets the length byte 4 even
      // when the true size was picked.
      input.bytes[0] = static_cast<uint8_t>(random() % 2 ? input.size : random());
    }
    uint32_t returned = LyingLength(random, input.size);
    size_t outCapacity = 1 + random() % 140;
    std::unique_ptr<WideChar[]> out(new WideChar[outCapacity]);
    bool accepted = DeviceData_StringDescriptorText(input.bytes.get(), returned,
                                                    static_cast<uint32_t>(input.size), out.get(), outCapacity);
    // The scan stops at the capacity, so a missing terminator shows up as length equal to
    // outCapacity instead of a read past the block.
    size_t length = 0;
    while (length < outCapacity && out[length] != 0) ++length;
    ASSERT_LT(length, outCapacity) << "round " << round << ": the text is terminated within its buffer";
    if (accepted) {
      ASSERT_LE(returned, input.size) << "round " << round;
      ASSERT_EQ(input.bytes[0], returned) << "round " << round;
      // Both 5 and 6 returned bytes allow two units, because a single last byte still counts as
      // one.
      ASSERT_LE(length, (returned - 1) / 2) << "round " << round;
    } else {
      // The output block starts uninitialised, so a refused answer passes only if the function
      // itself wrote the terminator.
      ASSERT_EQ(length, 0u) << "round " << round;
    }
  }
}

TEST(DeviceDataFuzz, DeviceDescriptorStaysWithinItsBounds) {
  std::mt19937 random(7);
  for (int round = 0; round < kRounds; ++round) {
    Block input(random() % 40);
    for (size_t i = 0; i < input.size; ++i) input.bytes[i] = static_cast<uint8_t>(random());
    uint32_t returned = LyingLength(random, input.size);
    uint8_t out[DeviceDescriptorSize];
    bool accepted = DeviceData_DeviceDescriptor(input.bytes.get(), returned,
                                                static_cast<uint32_t>(input.size), out);
    // Acceptance is checked in both directions: the count must be exactly the descriptor size, and
    // the buffer must really hold that many bytes.
    ASSERT_EQ(accepted, returned == DeviceDescriptorSize && input.size >= DeviceDescriptorSize);
  }
}

TEST(DeviceDataFuzz, ScanVidPidStaysWithinTheText) {
  std::mt19937 random(11);
  const char alphabet[] = "VIDP_&0123456789ABCDEFXvidpabcdef#";
  for (int round = 0; round < kRounds; ++round) {
    size_t length = random() % 24;
    std::unique_ptr<char[]> text(new char[length + 1]);
    size_t start = 0;
    // Random letters would rarely spell the prefix, so about half of the long enough texts get it
    // planted and reach the digit parsing.
    if (random() % 2 && length >= 4) {
      text[0] = 'V', text[1] = 'I', text[2] = 'D', text[3] = '_';
      start = 4;
    }
    for (size_t i = start; i < length; ++i) text[i] = alphabet[random() % (sizeof alphabet - 1)];
    text[length] = '\0';
    uint16_t vid = 1;
    uint16_t pid = 1;
    DeviceData_ScanVidPid(text.get(), &vid, &pid);
    // The length test comes first, so four characters exist when they are compared. Texts that do
    // start with the prefix are run for their memory accesses alone.
    if (length < 4 || std::string(text.get(), 4) != "VID_") {
      ASSERT_EQ(vid, 0) << text.get();
      ASSERT_EQ(pid, 0) << text.get();
    }
  }
}

}  // namespace
