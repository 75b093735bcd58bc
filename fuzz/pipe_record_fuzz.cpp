// SPDX-License-Identifier: MIT
// One pipe record from the driver: the transfer size that the library takes from it.
#include "adapter/mirel_device.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PipeInfo pipe{};
  std::memcpy(&pipe, data, size < sizeof pipe ? size : sizeof pipe);
  const uint32_t transferSize = MirelDevice_PipeTransferSize(pipe);
  if (pipe.pipeType != PipeTypeBulk && pipe.pipeType != PipeTypeInterrupt) {
    FUZZ_CHECK(transferSize == pipe.maxPacketSize);
    return 0;
  }
  FUZZ_CHECK(transferSize <= pipe.maxTransferSize && transferSize <= kLargestTransfer);
  if (pipe.maxPacketSize != 0) FUZZ_CHECK(transferSize % pipe.maxPacketSize == 0);
  return 0;
}
