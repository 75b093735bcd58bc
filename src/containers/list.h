// SPDX-License-Identifier: MIT
// List: the library's only collection, a doubly linked list of ListElements, each holding one
// object by its header. The list owns its elements; whether it destroys the held objects is
// decided per call (List_RemoveAt and List_RemoveAll with the flag set; nothing else does).
#pragma once
#include <cstdint>
#include "containers/list_element.h"
#include "runtime/class_support.h"

// Insertion modes (List_Add, List_FindElement). Every value not named here behaves as Append.
enum : uint32_t {
  ListModeAppend = 0,   // append at the tail; the search walks the whole list
  ListModeUnique = 1,   // refuse an equal object (ResultAlreadyListed), else append
  ListModeOrdered = 2,  // refuse an equal object, else insert where the search stopped (a compare of exactly 1 or -1)
  ListModeHead = 3,     // insert at the head
  ListModeQueue = 5,    // append at the tail
  ListModeStack = 6,    // insert at the head, as ListModeHead
};

// The result of List_FindElement for a missing list, key, key record or key Compare operation.
constexpr int32_t ListFindMissing = INT32_MIN;

struct List {
  ObjectHeader* owner;                        // the header that wraps this record
  ListElement* head GUARDED_BY(owner->lock);  // none when empty
  ListElement* tail GUARDED_BY(owner->lock);  // none when empty
  uint32_t no GUARDED_BY(owner->lock);        // number of elements
  uint32_t mode GUARDED_BY(owner->lock);      // insertion mode
  // Non-zero: ListModeUnique and ListModeOrdered insert an equal object before the held one.
  int32_t allowDuplicates GUARDED_BY(owner->lock);
};

// The class "List".
extern const ClassDefinition ListClass;

// A new empty list in ListModeAppend; none when memory runs out.
ObjectHeader* List_Create();
// List_Create, then List_Init with the mode.
ObjectHeader* List_New(uint32_t mode);
// Under the lock: the mode. The elements are not touched. ResultOk, or ResultMissing for none.
Result List_Init(List* list, uint32_t mode);
// Under the lock: removes every element without destroying the held objects; mode and
// allowDuplicates return to ListModeAppend and 0.
void List_Clean(List* list);
// List_Clean, then releases the record, the lock and the header; clears *list.
void List_Destroy(List** list);
// Under the lock: links the element first (List_AddHead) or last (List_AddTail). ResultOk, or
// ResultMissing for none.
Result List_AddHead(List* list, ListElement* element);
Result List_AddTail(List* list, ListElement* element);
// Under the lock: index 0 first, an index at or past `no` last, otherwise before the element at
// the index. A chain shorter than `no` gets the element last and `no` recounted. ResultOk, or
// ResultMissing for none.
Result List_InsertAt(List* list, ListElement* element, uint32_t index);
// Under the lock: `no` := the number of elements reachable from head.
void List_RefreshNo(List* list);
// Under the lock: the index of the first object that the key's Compare operation finds equal.
// In ListModeOrdered the walk stops at the first compare of exactly 1 or -1 with the complement of that
// index. Otherwise the complement of the number of elements walked (-1 for an empty list).
// ListFindMissing for a missing list, key, key record or key Compare operation.
int32_t List_FindElement(List* list, ObjectHeader* key);
// Wraps the object (which may be none) in a new element and inserts it by the mode. ResultOk;
// ResultMissing for no list or no memory; ResultAlreadyListed for an equal object in
// ListModeUnique and ListModeOrdered. On failure the object stays the caller's.
Result List_Add(List* list, ObjectHeader* object);
// Wraps the object in a new element and puts it first, whatever the mode. ResultNoMemory for no
// object (checked first), ResultMissing for no list or no memory.
Result List_Push(List* list, ObjectHeader* object);
// Under the lock: removes the first element, destroying its object through the object's class
// when destroyObject is non-zero. Nothing for an empty list.
void List_RemoveAt(List* list, int32_t destroyObject);
// Under the lock: List_RemoveAt until the list is empty.
void List_RemoveAll(List* list, int32_t destroyObject);
// Under the lock: removes the first element holding exactly this header; the object stays alive.
void List_Remove(List* list, ObjectHeader* object);
// Under the lock: takes the first element's object out of the list (none when empty); the object
// is the caller's now.
ObjectHeader* List_Pop(List* list);
// Under the lock: the element at the index from head, or none past the end. The caller keeps the
// list from changing while it uses the element.
ListElement* List_GetElementAtIndex(List* list, uint32_t index);
// Under the lock: the number of elements; 0 for none.
uint32_t List_CountGet(List* list);
// A new list with the source's mode and allowDuplicates flag, holding copies (made by each
// object's Copy operation) in the source's order. None for no list, or when an object gives no
// copy or memory runs out (nothing of the partial copy is left).
ObjectHeader* List_Copy(List* list);
// Header-level checks on the owners, then the elements pairwise (ListElement_Compare); the
// first difference decides, then the longer list is larger.
int32_t List_Compare(List* a, List* b);
