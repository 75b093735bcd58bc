// Steps that the record functions of the device model share: the first steps of a record
// comparison, and the plain setter that stores one field under the record's lock.
#pragma once
#include <cstdint>
#include "runtime/class_support.h"

// The header-level checks on the headers that the two records point back to
// (Access_CompareHeaders), extended to absent records. True when *result decides the
// comparison; false when both records are present and their fields must be compared.
template <class Record>
bool CompareRecordOwners(const Record* a, const Record* b, int32_t* result) {
  if (Access_CompareHeaders(a != nullptr ? a->owner : nullptr, b != nullptr ? b->owner : nullptr,
                            result)) {
    return true;
  }
  if (a != nullptr && b != nullptr) return false;
  *result = a == b ? 0 : (a != nullptr ? 1 : -1);
  return true;
}

// Under the record's lock (traced with the calling operation's location): record->*field :=
// value. ResultOk, or ResultMissing for an absent record. Use it through RECORD_SET.
template <class Record, class Field, class Value>
Result Record_SetLocked(Record* record, Field Record::*field, const Value& value, const char* operation,
                        const char* sourceFile, int32_t line) {
  if (record == nullptr) return ResultMissing;
  AccessGuard guard(record->owner, operation, sourceFile, line);
  record->*field = value;
  return ResultOk;
}

#define RECORD_SET(record, field, value) \
  Record_SetLocked((record), (field), (value), __func__, MIREL_SOURCE_FILE, __LINE__)
