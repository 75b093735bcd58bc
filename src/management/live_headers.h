// SPDX-License-Identifier: MIT
// LiveHeaders: the set of device headers that the handle check of every call looks up. Lookups
// take no lock, so that the check costs a few loads however many devices are listed; adding and
// clearing take the set's mutex, and a caller may do more under it (LiveHeaders_Add and
// LiveHeaders_Clear run a step of its own first, so that the set and a list change together).
// The set is the registry's (registry.cpp), its only user besides the tests.
//
// The slots live in tables that are never freed (each new one keeps the one it replaced): a
// lookup may still be reading a table that an insertion replaced by a larger one, or that a
// clear replaced by an empty one. A table is replaced only when it is half full or cleared, so
// all of them together take at most about twice the last one, plus one table per clear (the
// set is cleared only when device handling is set up again).
#pragma once
#include <cstdint>

struct ObjectHeader;

// Whether the header is in the set. Never blocks.
bool LiveHeaders_Contains(const ObjectHeader* header);

// Under the set's mutex: runs step() and, when it returns true, adds the header (none is
// ignored). The caller's own locks taken inside step come after the set's mutex.
template <class Step>
void LiveHeaders_Add(const ObjectHeader* header, Step step);

// Under the set's mutex: empties the set, then runs step().
template <class Step>
void LiveHeaders_Clear(Step step);

// ---- What the templates use ----------------------------------------------------------------
void LiveHeaders_Lock();
void LiveHeaders_Unlock();
void LiveHeaders_InsertLocked(const ObjectHeader* header);
void LiveHeaders_ClearLocked();

template <class Step>
void LiveHeaders_Add(const ObjectHeader* header, Step step) {
  LiveHeaders_Lock();
  if (step() && header != nullptr) LiveHeaders_InsertLocked(header);
  LiveHeaders_Unlock();
}

template <class Step>
void LiveHeaders_Clear(Step step) {
  LiveHeaders_Lock();
  LiveHeaders_ClearLocked();
  step();
  LiveHeaders_Unlock();
}
