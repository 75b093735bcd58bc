// SPDX-License-Identifier: MIT
// Access: the object convention that every class follows. An instance is a pair of a class
// record, whose first field (its owner) points back to the header, and an ObjectHeader that
// names the class, carries the instance's lock and holds the eight class operations.
#pragma once
#include <cstdint>
#include "runtime/object_lock.h"
#include "runtime/results.h"

struct ObjectHeader;

typedef ObjectHeader* (*ClassCreateOp)();
typedef void (*ClassCleanOp)(ObjectHeader* header);
typedef int32_t (*ClassDestroyOp)(ObjectHeader** header);
typedef char* (*ClassToTextOp)(ObjectHeader* header);
typedef void (*ClassInitOp)(ObjectHeader* header);
typedef int32_t (*ClassCompareOp)(ObjectHeader* a, ObjectHeader* b);
typedef ObjectHeader* (*ClassCopyOp)(ObjectHeader* header);
typedef void (*ClassReservedOp)();
typedef char* (*ClassDumpOp)(ObjectHeader* header);

struct ObjectHeader {
  void* instance;         // the class record; its owner field points back here
  uint32_t size;          // size of the class record in bytes
  const char* className;  // the class's own name text; the identity of the class
  const char* revision;   // the module's revision text
  ObjectLock* lock;       // the instance's lock, or none
  ClassCreateOp Create;
  ClassCleanOp Clean;
  ClassDestroyOp Destroy;
  ClassToTextOp ToText;
  ClassInitOp Init;
  ClassCompareOp Compare;
  ClassCopyOp Copy;
  ClassReservedOp Reserved;  // no class fills it and nothing calls it
  ClassDumpOp Dump;
};

// The generic header: every field and the eight filled operations as arguments. It creates the
// lock but does not set the record's owner; the caller does, and releases its record on none.
ObjectHeader* Access_NewHeader(void* instance, uint32_t size, const char* className,
                               const char* revision, ClassCreateOp create, ClassCleanOp clean,
                               ClassDestroyOp destroy, ClassToTextOp toText, ClassInitOp init,
                               ClassCompareOp compare, ClassCopyOp copy, ClassDumpOp dump);

// "className_revision(size Bytes)at address\n", or "NULL" for an absent header. New text.
char* Access_Describe(ObjectHeader* header);

// The class check: the header is present, has a record, and its class name compares equal
// (case-sensitive) to className.
bool Access_IsInstance(const ObjectHeader* header, const char* className);

// Calls of an object's own class operations through its header, for code that holds objects of
// any class (list elements, a record's owned objects). An absent header, or an empty slot, does
// nothing and gives nothing.
inline ObjectHeader* Access_CopyObject(ObjectHeader* object) {
  return object != nullptr && object->Copy != nullptr ? object->Copy(object) : nullptr;
}

inline char* Access_ObjectText(ObjectHeader* object) {
  return object != nullptr && object->ToText != nullptr ? object->ToText(object) : nullptr;
}

inline void Access_CleanObject(ObjectHeader* object) {
  if (object != nullptr && object->Clean != nullptr) object->Clean(object);
}

inline void Access_DestroyObject(ObjectHeader* object) {
  if (object != nullptr && object->Destroy != nullptr) object->Destroy(&object);
}
