// SPDX-License-Identifier: MIT
// A device-change broadcast record with any bytes and any size field; the path it gives is
// turned into narrow text as the detection thread does.
#include "fuzz_support.h"
#include "runtime/definitions.h"
#include "win32/notification/broadcast_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Block record(data, size);  // allocated, so as aligned as the system's record
  BroadcastInterface changed{};
  if (!Broadcast_ReadInterface(record.bytes.get(), record.size, &changed)) return 0;
  uint32_t recordSize = 0;
  std::memcpy(&recordSize, record.bytes.get(), sizeof recordSize);
  FUZZ_CHECK(recordSize <= size && recordSize > BroadcastPathOffset);
  const auto* path = reinterpret_cast<const uint8_t*>(changed.path);
  FUZZ_CHECK(path == record.bytes.get() + BroadcastPathOffset);
  size_t units = 0;
  while (changed.path[units] != 0) ++units;  // AddressSanitizer stops a path without its end
  FUZZ_CHECK(BroadcastPathOffset + (units + 1) * sizeof(WideChar) <= recordSize);
  char* narrow = Definitions_ToNarrow(changed.path);
  Definitions_FreeText(narrow);
  return 0;
}
