// SPDX-License-Identifier: MIT
// A string descriptor answer (the serial number) with any bytes, claimed length and text
// capacity, then turned into narrow text as the library stores it.
#include "fuzz_support.h"
#include "runtime/definitions.h"
#include "device/device_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const size_t textCapacity = input.ConsumeIntegralInRange<size_t>(1, 140);
  const ClaimedLength claimed(input);
  Block answer = RestAsBlock(input);
  const uint32_t returned = claimed.For(answer.size);
  std::unique_ptr<WideChar[]> text(new WideChar[textCapacity]);
  const bool accepted = DeviceData_StringDescriptorText(answer.bytes.get(), returned,
                                                        static_cast<uint32_t>(answer.size), text.get(), textCapacity);
  size_t length = 0;
  while (length < textCapacity && text[length] != 0) ++length;
  FUZZ_CHECK(length < textCapacity);  // always terminated within its buffer
  if (!accepted) {
    FUZZ_CHECK(length == 0);
    return 0;
  }
  FUZZ_CHECK(returned > 2 && returned <= answer.size && answer.bytes[0] == returned && answer.bytes[1] == 3);
  FUZZ_CHECK(length <= (returned - 1) / 2);
  char* narrow = Definitions_ToNarrow(text.get());
  FUZZ_CHECK(narrow != nullptr);
  Definitions_FreeText(narrow);
  return 0;
}
