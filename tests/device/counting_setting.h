// SPDX-License-Identifier: MIT
// A stand-in for a device's settings object in the device record tests: any class will do for
// the record, which reaches it only through its header. It counts the calls of its Clean,
// Destroy and Copy operations, so the tests can see which ones the record made.
#pragma once
#include <cstdint>
#include "runtime/class_support.h"

struct CountingSetting {
  ObjectHeader* owner;
  int32_t value;
};

extern const ClassDefinition CountingSettingClass;

struct SettingCalls {
  int cleaned;
  int destroyed;
  int copied;
};
extern SettingCalls settingCalls;

ObjectHeader* CountingSetting_New(int32_t value);
int32_t CountingSetting_ValueOf(const ObjectHeader* header);
