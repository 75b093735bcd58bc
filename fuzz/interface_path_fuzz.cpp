// SPDX-License-Identifier: MIT
// An interface path as the system lists or announces it (wide text), or as narrow text: split,
// parsed into a device record, copied and released.
#include "device/usb_device_information.h"
#include "fuzz_support.h"
#include "runtime/class_support.h"
#include "runtime/definitions.h"

namespace {

// Splits the path on its own, then takes it through a whole record life. A failed Init does not
// end the run, so the text and copy calls also meet a record that failed to parse.
void ParseIntoRecord(const char* path) {
  char** parts = nullptr;
  uint32_t count = 0;
  if (Definitions_SplitPath(path, &parts, &count) == ResultOk) {
    for (uint32_t i = 0; i < count; ++i) FUZZ_CHECK(parts[i] != nullptr);
    Definitions_FreeParts(&parts, &count);
  }
  ObjectHeader* header = USBDeviceInformation_Create();
  FUZZ_CHECK(header != nullptr);
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  const Result result = USBDeviceInformation_Init(record, path, nullptr, nullptr);
  // A refused path must leave both ids at 0.
  if (result != ResultOk) FUZZ_CHECK(USBDeviceInformation_VidGet(record) == 0 && USBDeviceInformation_PidGet(record) == 0);
  char* text = USBDeviceInformation_ToText(record);
  Definitions_FreeText(text);
  ObjectHeader* copy = USBDeviceInformation_Copy(record);
  // The original is still alive here, so a buffer owned by both records would be freed twice.
  if (copy != nullptr) copy->Destroy(&copy);
  header->Destroy(&header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The low bit of the first byte picks the text form; that byte is not part of the path.
  const bool wide = (data[0] & 1) != 0;
  ++data;
  --size;
  if (wide) {
    // The extra unit stays 0 and ends the text; leftover bytes short of a unit are dropped.
    std::vector<WideChar> units(size / sizeof(WideChar) + 1, 0);
    std::memcpy(units.data(), data, size / sizeof(WideChar) * sizeof(WideChar));
    char* narrow = Definitions_ToNarrow(units.data());
    if (narrow != nullptr) ParseIntoRecord(narrow);
    Definitions_FreeText(narrow);
  } else {
    // The string supplies the missing terminator; a zero byte inside the input ends the path
    // early.
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    ParseIntoRecord(narrow.c_str());
  }
  return 0;
}
