// SPDX-License-Identifier: MIT
// Two tiny classes built with the class boilerplate, for the runtime's tests.
#pragma once
#include "runtime/class_support.h"

struct Probe {
  ObjectHeader* owner;
  int32_t value;
};
struct Sample {
  ObjectHeader* owner;
  int32_t value;
};

extern const ClassDefinition ProbeClass;
extern const ClassDefinition SampleClass;

ObjectHeader* Probe_Create();
ObjectHeader* Sample_Create();

// Sets the value under the record's lock, reporting the lock's owner and depth seen inside.
void Probe_ValueSet(Probe* probe, int32_t value, uint32_t* ownerInside, int32_t* depthInside);
// The source line of the guard in Probe_ValueSet, for the trace tests.
extern const int32_t kProbeGuardLine;
