// SPDX-License-Identifier: MIT
// A small class for the container tests, built like every class of the library: an Item holds a
// value, compares by the difference of the values (so results other than -1, 0 and 1 occur),
// copies its value, and counts the instances destroyed through its class.
#pragma once
#include <cstdint>
#include <vector>
#include "containers/list.h"
#include "runtime/class_support.h"

struct Item {
  ObjectHeader* owner;
  int32_t value;
};

extern const ClassDefinition ItemClass;
extern int ItemsDestroyed;

ObjectHeader* Item_New(int32_t value);
int32_t Item_ValueOf(const ObjectHeader* header);

// The values held by the list from head to tail. It also checks every link both ways, head,
// tail and `no`, and records a failure where they disagree.
std::vector<int32_t> ListValues(const List* list);
