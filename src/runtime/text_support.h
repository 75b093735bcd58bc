// SPDX-License-Identifier: MIT
// Small helpers shared inside the runtime and by the classes: releasing memory the library's
// way (overwritten with zeros first) and the length of a wide text.
#pragma once
#include <cstddef>
#include "seam/types.h"

// Overwrites size bytes of block with zeros (a write the compiler keeps) and frees it with
// std::free. Null is ignored.
void Definitions_ReleaseZeroed(void* block, size_t size);

// The number of units before the terminator; 0 for none.
size_t Definitions_WideLength(const WideChar* text);
