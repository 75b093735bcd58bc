// SPDX-License-Identifier: MIT
// VidPid: a USB vendor id and product id pair. A device record holds the pair parsed from its
// path; a registration holds the pair it applies to.
#pragma once
#include <atomic>
#include <cstdint>
#include "runtime/class_support.h"

struct VidPid {
  ObjectHeader* owner;
  // Set under the record's lock, read without it (getters, comparisons, matching).
  std::atomic<uint16_t> vid;
  std::atomic<uint16_t> pid;
};

extern const ClassDefinition VidPidClass;  // class name "VidPid"

// A zeroed pair with its header and lock, or none when memory runs out.
ObjectHeader* VidPid_Create();
// Under the lock: VidPid_VidSet, then VidPid_PidSet. Nothing for an absent record.
void VidPid_Init(VidPid* record, uint16_t vid, uint16_t pid);
// Under the lock: both ids 0.
void VidPid_Clean(VidPid* record);
// Under the lock; ResultMissing for an absent record.
Result VidPid_VidSet(VidPid* record, uint16_t vid);
Result VidPid_PidSet(VidPid* record, uint16_t pid);
// Without the lock; 0 for an absent record.
uint16_t VidPid_VidGet(const VidPid* record);
uint16_t VidPid_PidGet(const VidPid* record);
// A new pair with the same ids (read under the source's lock), or none.
ObjectHeader* VidPid_Copy(VidPid* record);
// The header-level checks on the owners, then vid and then pid as unsigned 16-bit values:
// -1, 0 or 1 (or the class-name comparison of differing classes).
int32_t VidPid_Compare(VidPid* a, VidPid* b);
// Cleans and releases the record, its lock and header, and clears the variable.
void VidPid_Destroy(VidPid** record);
