// SPDX-License-Identifier: MIT
// The class boilerplate, written once: how an instance is created and released, how a header's
// slots reach the class's record functions, and how a record function takes its owner's lock.
//
// A class describes itself with one ClassDefinition and fills its header slots with the slot
// adapters below, for example:
//
//   extern const ClassDefinition ListClass;
//   const ClassDefinition ListClass = {
//       "List", kRevision, sizeof(List),
//       List_Create, SlotClean<List, ListClass, List_Clean>, SlotDestroy<List, ListClass, List_Destroy>,
//       SlotNoText, ListSlotInit, SlotCompare<List, List_Compare>,
//       SlotCopy<List, ListClass, List_Copy>, SlotNoText};
//
//   ObjectHeader* List_Create() { return Access_CreateInstance(&ListClass); }
//
// Every class record begins with `ObjectHeader* owner;`.
#pragma once
#include <cstdint>
#include <type_traits>
#include "runtime/access.h"
#include "runtime/definitions.h"

struct ClassDefinition {
  const char* name;      // the class name text: its address is the identity of the class
  const char* revision;  // the module's revision text
  uint32_t recordSize;
  ClassCreateOp create;
  ClassCleanOp clean;
  ClassDestroyOp destroy;
  ClassToTextOp toText;
  ClassInitOp init;
  ClassCompareOp compare;
  ClassCopyOp copy;
  ClassDumpOp dump;
};

// The creation pattern: a zeroed record and a zeroed header, the header's fields and slots from
// the definition, a new lock (none if it cannot be made), and the record's owner set to the
// header. None when memory runs out (nothing is left allocated).
ObjectHeader* Access_CreateInstance(const ClassDefinition* definition);

// The end of every record-level destroy: zero-fills and releases the record (header->instance,
// if any), destroys the header's lock, zero-fills and releases the header.
void Access_ReleaseInstance(ObjectHeader* header);

// The record-level destroy: takes the record from the variable (which is cleared), cleans it,
// runs finish(record) for what Clean keeps, then releases record, lock and header
// (Access_ReleaseInstance). A variable holding none is left alone. A record that no header wraps
// was not made by its class's Create: it is cleaned and finished, but its memory is not ours.
template <class Record, class Finish>
void Access_DestroyRecord(Record** variable, void (*clean)(Record*), Finish finish) {
  if (variable == nullptr || *variable == nullptr) return;
  Record* record = *variable;
  *variable = nullptr;
  clean(record);
  finish(record);
  if (record->owner != nullptr) Access_ReleaseInstance(record->owner);
}

template <class Record>
void Access_DestroyRecord(Record** variable, void (*clean)(Record*)) {
  Access_DestroyRecord(variable, clean, [](Record*) {});
}

// The header-level steps of every comparison: the same header (or both absent) goes on, an
// absent b gives 1, an absent a gives -1, different class names give their Definitions_Compare.
// Returns true when *result decides the comparison; false when the records must be compared.
bool Access_CompareHeaders(const ObjectHeader* a, const ObjectHeader* b, int32_t* result);

// The same steps at the start of a record comparison, on the records' owners. When the owners
// do not decide, an absent record still orders below a present one (two absent ones are equal),
// so that a true result leaves two present records to compare.
template <class Record>
inline bool Access_CompareRecordOwners(const Record* a, const Record* b, int32_t* result) {
  if (Access_CompareHeaders(a ? a->owner : nullptr, b ? b->owner : nullptr, result)) return true;
  if (a != nullptr && b != nullptr) return false;
  *result = a == b ? 0 : (a != nullptr ? 1 : -1);
  return true;
}

// The record behind a header of exactly this class (pointer identity of the class name, as the
// slots check it), or none.
template <class Record>
inline Record* Access_RecordOf(ObjectHeader* header, const ClassDefinition& definition) {
  if (header == nullptr || header->className != definition.name) return nullptr;
  return static_cast<Record*>(header->instance);
}

// ---- Slot adapters -------------------------------------------------------------------------
// The shared "no text" operation (ToText, Dump) and "no copy" operation.
char* SlotNoText(ObjectHeader* header);
ObjectHeader* SlotNoCopy(ObjectHeader* header);

template <class Record, const ClassDefinition& Definition, void (*Function)(Record*)>
void SlotClean(ObjectHeader* header) {
  if (Record* record = Access_RecordOf<Record>(header, Definition)) Function(record);
}

template <class Record, const ClassDefinition& Definition, char* (*Function)(Record*)>
char* SlotText(ObjectHeader* header) {
  Record* record = Access_RecordOf<Record>(header, Definition);
  return record ? Function(record) : nullptr;
}

template <class Record, const ClassDefinition& Definition, ObjectHeader* (*Function)(Record*)>
ObjectHeader* SlotCopy(ObjectHeader* header) {
  Record* record = Access_RecordOf<Record>(header, Definition);
  return record ? Function(record) : nullptr;
}

// Destroy: ResultMissing for an absent variable or header, ResultWrongClass for a header of
// another class (nothing changes), otherwise the record-level destroy (which releases record,
// lock and header), a cleared variable and ResultOk. A header without a record is released as
// it is.
template <class Record, const ClassDefinition& Definition, void (*Function)(Record**)>
int32_t SlotDestroy(ObjectHeader** header) {
  if (header == nullptr || *header == nullptr) return ResultMissing;
  if ((*header)->className != Definition.name) return ResultWrongClass;
  Record* record = static_cast<Record*>((*header)->instance);
  if (record != nullptr) {
    Function(&record);
  } else {
    Access_ReleaseInstance(*header);
  }
  *header = nullptr;
  return ResultOk;
}

// Compare: the header-level steps, then the class's record comparison.
template <class Record, int32_t (*Function)(Record*, Record*)>
int32_t SlotCompare(ObjectHeader* a, ObjectHeader* b) {
  int32_t result = 0;
  if (Access_CompareHeaders(a, b, &result)) return result;
  return Function(a ? static_cast<Record*>(a->instance) : nullptr,
                  b ? static_cast<Record*>(b->instance) : nullptr);
}

// ---- Locking a record ----------------------------------------------------------------------
// Takes (or releases) the lock of a record's owner when both exist. The location text of the
// trace is built only when a level-8 trace would be written, so that untraced locking costs no
// allocation; the trace output is the same either way.
void Access_LockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line)
    ACQUIRE(owner->lock);
void Access_UnlockOwner(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line)
    RELEASE(owner->lock);

// Holds a record's owner lock for the rest of the scope: ACCESS_GUARD(record). To the analysis
// it holds record->owner->lock, the lock that a record's guarded fields name
// (GUARDED_BY(owner->lock)); none is taken for an absent record or owner.
class SCOPED_CAPABILITY AccessGuard {
 public:
  AccessGuard(ObjectHeader* owner, const char* operation, const char* sourceFile, int32_t line)
      ACQUIRE(owner->lock)
      : owner_(owner), operation_(operation), sourceFile_(sourceFile), line_(line) {
    Access_LockOwner(owner_, operation_, sourceFile_, line_);
  }
  // A class record (not a header: that is the constructor above).
  template <class Record, class = std::enable_if_t<!std::is_same<std::remove_cv_t<Record>, ObjectHeader>::value>>
  AccessGuard(Record* record, const char* operation, const char* sourceFile, int32_t line)
      ACQUIRE(record->owner->lock)
      : AccessGuard(record != nullptr ? record->owner : nullptr, operation, sourceFile, line) {}
  ~AccessGuard() RELEASE() { Access_UnlockOwner(owner_, operation_, sourceFile_, line_); }
  AccessGuard(const AccessGuard&) = delete;
  AccessGuard& operator=(const AccessGuard&) = delete;

 private:
  ObjectHeader* owner_;
  const char* operation_;
  const char* sourceFile_;
  int32_t line_;
};

#define ACCESS_GUARD_CONCAT2(a, b) a##b
#define ACCESS_GUARD_CONCAT(a, b) ACCESS_GUARD_CONCAT2(a, b)
#define ACCESS_GUARD(record) \
  AccessGuard ACCESS_GUARD_CONCAT(accessGuard_, __LINE__)((record), __func__, MIREL_SOURCE_FILE, __LINE__)

// Under the record's lock (traced with the calling operation's location): record->*field :=
// value. ResultOk, or ResultMissing for an absent record. Use it through ACCESS_SET.
template <class Record, class Field, class Value>
Result Access_SetLocked(Record* record, Field Record::*field, const Value& value, const char* operation,
                        const char* sourceFile, int32_t line) {
  if (record == nullptr) return ResultMissing;
  AccessGuard guard(record->owner, operation, sourceFile, line);
  record->*field = value;
  return ResultOk;
}

// The plain setter of one field: ACCESS_SET(record, &Record::field, value).
#define ACCESS_SET(record, field, value) \
  Access_SetLocked((record), (field), (value), __func__, MIREL_SOURCE_FILE, __LINE__)
