// SPDX-License-Identifier: MIT
// LiveHeaders: the set of device headers that the handle check of every call looks up. Lookups
// take no lock, so that the check costs a few loads however many devices are listed. Insertions
// and clears take no lock of their own either: the caller makes them one at a time, together
// with the change of the list they follow (the registry, registry.cpp, under PresentDeviceList's
// lock; it is the set's only user besides the tests).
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
// Adds the header (none is ignored; one that is there already stays once).
void LiveHeaders_Insert(const ObjectHeader* header);
// Empties the set.
void LiveHeaders_Clear();
