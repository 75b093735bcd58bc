// Calls of the class operations of the objects that lists hold, through their headers. An absent
// header, or an empty slot, gives nothing.
#pragma once
#include "runtime/access.h"

inline ObjectHeader* Held_Copy(ObjectHeader* object) {
  return object != nullptr && object->Copy != nullptr ? object->Copy(object) : nullptr;
}

inline char* Held_ToText(ObjectHeader* object) {
  return object != nullptr && object->ToText != nullptr ? object->ToText(object) : nullptr;
}

inline void Held_Destroy(ObjectHeader* object) {
  if (object != nullptr && object->Destroy != nullptr) object->Destroy(&object);
}
