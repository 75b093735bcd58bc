// SPDX-License-Identifier: MIT
// ListElement: a link of a List. See list_element.h for the contract of each operation.
#include "containers/list_element.h"


namespace {

const char kRevision[] = "list_element.cpp 1.6.3";

// The neighbour field on one side of an element: next when towardsNext, else prev.
ListElement*& Neighbour(ListElement* element, bool towardsNext) {
  return towardsNext ? element->next : element->prev;
}

// ListElement_NextSet (towardsNext) and its mirror ListElement_PrevSet in one piece.
void Link(ListElement* element, ListElement* partner, bool towardsNext) {
  if (element == nullptr || partner == element) return;
  AccessGuard guard(element->owner, towardsNext ? "ListElement_NextSet" : "ListElement_PrevSet",
                    MIREL_SOURCE_FILE, __LINE__);
  // A mutual link with the old neighbour on this side is cleared on both sides.
  ListElement* old = Neighbour(element, towardsNext);
  if (old != nullptr && Neighbour(old, !towardsNext) == element) {
    Neighbour(old, !towardsNext) = nullptr;
    Neighbour(element, towardsNext) = nullptr;
  }
  // The partner leaves its old neighbour on the facing side, which loses its link too.
  if (partner != nullptr && Neighbour(partner, !towardsNext) != element) {
    Link(partner, nullptr, !towardsNext);
    Neighbour(partner, !towardsNext) = element;
  }
  Neighbour(element, towardsNext) = partner;
}

char* HeldText(ListElement* element) { return Access_ObjectText(element->element); }

void InitEmpty(ListElement* element) { ListElement_Init(element, nullptr, nullptr, nullptr); }

}  // namespace

const ClassDefinition ListElementClass = {
    "ListElement", kRevision, sizeof(ListElement),
    ListElement_Create, SlotClean<ListElement, ListElementClass, ListElement_Clean>,
    SlotDestroy<ListElement, ListElementClass, ListElement_Destroy>,
    SlotText<ListElement, ListElementClass, HeldText>,
    SlotClean<ListElement, ListElementClass, InitEmpty>,
    SlotCompare<ListElement, ListElement_Compare>,
    SlotCopy<ListElement, ListElementClass, ListElement_Copy>, SlotNoText};

ObjectHeader* ListElement_Create() { return Access_CreateInstance(&ListElementClass); }

ListElement* ListElement_NewHolding(ObjectHeader* object) {
  ListElement* element = Access_RecordOf<ListElement>(ListElement_Create(), ListElementClass);
  ListElement_Init(element, object, nullptr, nullptr);
  return element;
}

void ListElement_Init(ListElement* element, ObjectHeader* object, ListElement* next, ListElement* prev) {
  if (element == nullptr) return;
  ACCESS_GUARD(element);
  ListElement_ElementSet(element, object);
  ListElement_NextSet(element, next);
  ListElement_PrevSet(element, prev);
}

void ListElement_ElementSet(ListElement* element, ObjectHeader* object) {
  if (element == nullptr) return;
  ACCESS_GUARD(element);
  element->element = object;
}

void ListElement_NextSet(ListElement* element, ListElement* next) { Link(element, next, true); }

void ListElement_PrevSet(ListElement* element, ListElement* prev) { Link(element, prev, false); }

void ListElement_Clean(ListElement* element) {
  if (element == nullptr) return;
  ACCESS_GUARD(element);
  element->element = nullptr;
  element->next = nullptr;
  element->prev = nullptr;
}

void ListElement_Destroy(ListElement** element) { Access_DestroyRecord(element, ListElement_Clean); }

ObjectHeader* ListElement_Copy(ListElement* element) {
  if (element == nullptr) return nullptr;
  ACCESS_GUARD(element);
  ObjectHeader* object = Access_CopyObject(element->element);
  if (element->element != nullptr && object == nullptr) return nullptr;
  // Unlinked: taking the source's neighbours would detach them from the source.
  ListElement* copy = ListElement_NewHolding(object);
  if (copy == nullptr) {
    Access_DestroyObject(object);
    return nullptr;
  }
  return copy->owner;
}

int32_t ListElement_Compare(ListElement* a, ListElement* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  if (a->element != nullptr && b->element != nullptr) {
    return a->element->Compare != nullptr ? a->element->Compare(a->element, b->element) : 0;
  }
  if (a->element != nullptr) return 1;
  return b->element != nullptr ? -1 : 0;
}
