// SPDX-License-Identifier: MIT
#include "test_item.h"

#include <gtest/gtest.h>

int ItemsDestroyed = 0;

namespace {

void Item_Destroy(Item** item) {
  if (item == nullptr || *item == nullptr) return;
  ++ItemsDestroyed;
  // Read before the caller's pointer is cleared, since the header is reached only through it and
  // the release below needs it.
  ObjectHeader* owner = (*item)->owner;
  *item = nullptr;
  Access_ReleaseInstance(owner);
}

int32_t Item_Compare(Item* a, Item* b) {
  int32_t result = 0;
  // A true return means the result is already decided. Otherwise the values decide: 7 against 3
  // gives 4.
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  return a->value - b->value;
}

ObjectHeader* Item_Copy(Item* item) { return Item_New(item->value); }

void Item_Clean(Item* item) { item->value = 0; }

ObjectHeader* Item_Create() { return Access_CreateInstance(&ItemClass); }

}  // namespace

const ClassDefinition ItemClass = {
    "Item", "test_item.cpp 1", sizeof(Item),
    Item_Create, SlotClean<Item, ItemClass, Item_Clean>, SlotDestroy<Item, ItemClass, Item_Destroy>,
    SlotNoText, SlotClean<Item, ItemClass, Item_Clean>, SlotCompare<Item, Item_Compare>,
    SlotCopy<Item, ItemClass, Item_Copy>, SlotNoText};

ObjectHeader* Item_New(int32_t value) {
  ObjectHeader* header = Item_Create();
  if (header != nullptr) static_cast<Item*>(header->instance)->value = value;
  return header;
}

int32_t Item_ValueOf(const ObjectHeader* header) {
  return header != nullptr ? static_cast<const Item*>(header->instance)->value : -1;
}

std::vector<int32_t> ListValues(const List* list) {
  std::vector<int32_t> values;
  // Trails one element behind. In an empty list it stays null, so tail must be null too.
  const ListElement* last = nullptr;
  for (const ListElement* element = list->head; element != nullptr; element = element->next) {
    EXPECT_EQ(element->prev, last) << "broken back link at index " << values.size();
    values.push_back(Item_ValueOf(element->element));
    last = element;
  }
  EXPECT_EQ(list->tail, last);
  EXPECT_EQ(list->no, values.size());
  return values;
}
