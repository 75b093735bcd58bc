// SPDX-License-Identifier: MIT
// Splitting a device interface path ("\\?\usb#vid_0403&pid_8c70#serial#{guid}") into its parts.
#include <cstdlib>
#include <cstring>

#include "runtime/definitions.h"
#include "runtime/text_support.h"

const char PathPrefix[] = "\\\\?\\";
const char PathSeparator[] = "#";

namespace {

// Releases the first count parts and the array.
void ReleaseParts(char** parts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Definitions_FreeText(parts[i]);
  Definitions_ReleaseZeroed(parts, count * sizeof(char*));
}

}  // namespace

// A leading separator starts the first part; every other separator starts one more. Empty parts
// are empty texts. Out of memory gives ResultNoMemory, and the variables stay as they were.
Result Definitions_SplitPath(const char* path, char*** parts, uint32_t* count) {
  if (path == nullptr || path[0] == '\0' || parts == nullptr || count == nullptr) {
    return ResultMissing;
  }
  const size_t prefixLength = std::strlen(PathPrefix);
  if (std::strncmp(path, PathPrefix, prefixLength) != 0) return ResultMissing;
  const char* rest = path + prefixLength;
  const char separator = PathSeparator[0];
  const bool leadingSeparator = rest[0] == separator;

  uint32_t total = leadingSeparator ? 0 : 1;
  for (const char* cursor = rest; *cursor != '\0'; ++cursor) {
    if (*cursor == separator) ++total;
  }
  char** array = static_cast<char**>(std::calloc(total, sizeof(char*)));
  if (array == nullptr) return ResultNoMemory;

  const char* start = leadingSeparator ? rest + 1 : rest;
  for (uint32_t i = 0; i < total; ++i) {
    const char* end = std::strchr(start, separator);
    if (end == nullptr) end = start + std::strlen(start);
    array[i] = Definitions_CopyPart(start, static_cast<size_t>(end - start));
    if (array[i] == nullptr) {
      ReleaseParts(array, i);
      return ResultNoMemory;
    }
    start = *end != '\0' ? end + 1 : end;
  }
  Definitions_FreeParts(parts, count);
  *parts = array;
  *count = total;
  return ResultOk;
}

void Definitions_FreeParts(char*** parts, uint32_t* count) {
  if (parts == nullptr || count == nullptr || *parts == nullptr || *count == 0) return;
  ReleaseParts(*parts, *count);
  *parts = nullptr;
  *count = 0;
}
