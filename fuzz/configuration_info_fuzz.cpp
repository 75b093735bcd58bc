// SPDX-License-Identifier: MIT
// A configuration-information answer: any record, any claimed length; then every pipe record
// that counts is read as the library binds it.
#include <cstddef>

#include "adapter/mirel_device.h"
#include "fuzz_support.h"
#include "device/device_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const ClaimedLength claimed(input);
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  ConfigurationInfo info{};
  const size_t copied = bytes.size() < sizeof info ? bytes.size() : sizeof info;
  // An input shorter than the record fills only its first bytes; the rest of info stays zero.
  if (copied != 0) std::memcpy(&info, bytes.data(), copied);
  // The claim starts from the copied size yet may exceed sizeof info, so the pipe count has to
  // respect both limits.
  const uint32_t returned = claimed.For(copied);
  const uint32_t pipes = DeviceData_PipeCount(&info, returned);
  FUZZ_CHECK(pipes <= info.pipeCount && pipes <= ConfigurationInfoMaxPipes);
  const uint64_t end = offsetof(ConfigurationInfo, pipes) + uint64_t{pipes} * sizeof(PipeInfo);
  // A count of zero is exempt, because the claimed length may then end before the pipe array
  // begins.
  FUZZ_CHECK(pipes == 0 || (end <= returned && end <= sizeof info));
  for (uint32_t i = 0; i < pipes; ++i) {
    const uint32_t transferSize = MirelDevice_PipeTransferSize(info.pipes[i]);
    FUZZ_CHECK(transferSize <= kLargestTransfer);
  }
  return 0;
}
