// SPDX-License-Identifier: MIT
// ListElement: one link of a List, holding one object by its header. Every element is a full
// class instance with its own lock. Linking never leaves a half link: an element taken as a new
// neighbour is first detached from its old partner, and that partner loses its link too.
#pragma once
#include <cstdint>
#include "runtime/class_support.h"

struct ListElement {
  ObjectHeader* owner;    // the header that wraps this record
  ObjectHeader* element;  // the held object; may be none
  ListElement* next;      // none at the tail
  ListElement* prev;      // none at the head
};

// The class "ListElement".
extern const ClassDefinition ListElementClass;

// A new element holding nothing, unlinked; none when memory runs out.
ObjectHeader* ListElement_Create();
// A new unlinked element holding the object (which may be none): the record, or none when
// memory runs out.
ListElement* ListElement_NewHolding(ObjectHeader* object);
// Under the element's lock: ListElement_ElementSet, _NextSet and _PrevSet, in that order.
void ListElement_Init(ListElement* element, ObjectHeader* object, ListElement* next, ListElement* prev);
// Under the lock: the held object := object.
void ListElement_ElementSet(ListElement* element, ObjectHeader* object);
// Links next after the element: a mutual link to the old next is cleared on both sides, next is
// detached from the element before it (both sides), then the two are linked both ways. Next may
// be none (the element then ends the chain). Linking an element to itself changes nothing.
void ListElement_NextSet(ListElement* element, ListElement* next);
// The mirror of ListElement_NextSet: links prev before the element.
void ListElement_PrevSet(ListElement* element, ListElement* prev);
// Under the lock: holds nothing, no neighbours. The neighbours keep their own fields.
void ListElement_Clean(ListElement* element);
// ListElement_Clean, then releases the record, the lock and the header; clears *element. The
// held object stays alive.
void ListElement_Destroy(ListElement** element);
// Under the element's lock: a new unlinked element holding a copy of the held object (made by
// the object's Copy operation), so that the source and its list stay as they were. An element
// holding nothing gives a copy holding nothing. None when the object gives no copy or memory runs out.
ObjectHeader* ListElement_Copy(ListElement* element);
// Header-level checks on the owners; then the Compare operation of a's object on both objects;
// only a holding one gives 1, only b -1, neither 0.
int32_t ListElement_Compare(ListElement* a, ListElement* b);
