// SPDX-License-Identifier: MIT
// A device descriptor answer: any bytes, any claimed length, any buffer capacity.
#include "fuzz_support.h"
#include "device/device_data.h"

// Takes the claimed length from the input first and makes the rest the answer, then requires
// acceptance exactly when the claim equals DeviceDescriptorSize and the block holds that many
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const ClaimedLength claimed(input);
  Block answer = RestAsBlock(input);
  const uint32_t capacity = static_cast<uint32_t>(answer.size);
  // Ten answer bytes with mode 1 and any 8 claim 18.
  const uint32_t returned = claimed.For(answer.size);
  uint8_t out[DeviceDescriptorSize];
  std::memset(out, 0xEE, sizeof out);
  const bool accepted = DeviceData_DeviceDescriptor(answer.bytes.get(), returned, capacity, out);
  FUZZ_CHECK(accepted == (returned == DeviceDescriptorSize && capacity >= DeviceDescriptorSize));
  if (accepted) FUZZ_CHECK(std::memcmp(out, answer.bytes.get(), DeviceDescriptorSize) == 0);
  return 0;
}
