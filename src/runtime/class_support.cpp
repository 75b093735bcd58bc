// SPDX-License-Identifier: MIT
// The class boilerplate of class_support.h: creating and releasing an instance, the header-level
// comparison and the shared "no text" and "no copy" slots.
#include <cstdlib>

#include "runtime/class_support.h"
#include "runtime/text_support.h"

ObjectHeader* Access_CreateInstance(const ClassDefinition* definition) {
  // Every record begins with its owner, so it must at least hold that.
  if (definition == nullptr || definition->recordSize < sizeof(ObjectHeader*)) return nullptr;
  void* record = std::calloc(1, definition->recordSize);
  if (record == nullptr) return nullptr;
  ObjectHeader* header = Access_NewHeader(
      record, definition->recordSize, definition->name, definition->revision, definition->create,
      definition->clean, definition->destroy, definition->toText, definition->init,
      definition->compare, definition->copy, definition->dump);
  if (header == nullptr) {
    std::free(record);
    return nullptr;
  }
  *static_cast<ObjectHeader**>(record) = header;
  return header;
}

void Access_ReleaseInstance(ObjectHeader* header) {
  if (header == nullptr) return;
  Definitions_ReleaseZeroed(header->instance, header->size);
  header->instance = nullptr;
  Access_LockDestroy(&header->lock);
  Definitions_ReleaseZeroed(header, sizeof(ObjectHeader));
}

bool Access_CompareHeaders(const ObjectHeader* a, const ObjectHeader* b, int32_t* result) {
  int32_t decided = 0;
  if (a == b) return false;
  if (b == nullptr) {
    decided = 1;
  } else if (a == nullptr) {
    decided = -1;
  } else {
    decided = Definitions_Compare(a->className, b->className, 0);
    if (decided == 0) return false;
  }
  if (result != nullptr) *result = decided;
  return true;
}

char* SlotNoText(ObjectHeader*) { return nullptr; }

ObjectHeader* SlotNoCopy(ObjectHeader*) { return nullptr; }
