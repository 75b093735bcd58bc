// SPDX-License-Identifier: MIT
// List: the doubly linked list of objects. See list.h for the contract of each operation.
#include "containers/list.h"

#include <functional>


namespace {

const char kRevision[] = "list.cpp 1.6.3";

// Takes the element out of the chain, joining its neighbours, and moves head and tail off it.
void Splice(List* list, ListElement* element) REQUIRES(list->owner->lock) {
  ListElement* prev = element->prev;
  ListElement* next = element->next;
  ListElement_NextSet(prev, next);
  ListElement_PrevSet(next, prev);
  if (list->head == element) list->head = next;
  if (list->tail == element) list->tail = prev;
}

// Releases an element that has left the chain.
void Discard(List* list, ListElement* element) REQUIRES(list->owner->lock) {
  ListElement_Destroy(&element);
  if (list->no > 0) list->no -= 1;
}

Result InsertByMode(List* list, ListElement* element) REQUIRES(list->owner->lock) {
  switch (list->mode) {
    case ListModeUnique:
    case ListModeOrdered: {
      const int32_t found = List_FindElement(list, element->element);
      // A miss is the complement of the insertion index; ListFindMissing gives 0x7FFFFFFF, the tail.
      if (found < 0) return List_InsertAt(list, element, static_cast<uint32_t>(~found));
      if (list->allowDuplicates != 0) return List_InsertAt(list, element, static_cast<uint32_t>(found));
      return ResultAlreadyListed;
    }
    case ListModeHead:
    case ListModeStack:
      return List_AddHead(list, element);
    default:
      return List_AddTail(list, element);
  }
}

// List_AddHead (atHead) and its mirror List_AddTail in one piece: the element is linked before
// the head (after the tail), becomes that end, and also the other end of an empty list.
Result AddAtEnd(List* list, ListElement* element, bool atHead) {
  if (list == nullptr || element == nullptr) return ResultMissing;
  // Both public operations share this body, so the guard is given the name of the one that was
  // called.
  AccessGuard guard(list->owner, atHead ? "List_AddHead" : "List_AddTail", MIREL_SOURCE_FILE, __LINE__);
  // References to the list's own fields, so that the assignments below change head and tail
  // themselves.
  ListElement*& end = atHead ? list->head : list->tail;
  ListElement*& otherEnd = atHead ? list->tail : list->head;
  if (atHead) {
    ListElement_NextSet(element, end);
  } else {
    ListElement_PrevSet(element, end);
  }
  // Must be tested before end is overwritten, because a null end is what marks the list as empty.
  if (end == nullptr) otherEnd = element;
  end = element;
  list->no += 1;
  return ResultOk;
}

// The Init slot: the held objects are destroyed, then ListModeAppend.
void InitDestroying(List* list) {
  // Unlike List_Init, which keeps the elements, this empties the list first. The guard is taken
  // again inside both calls, so the lock has to be re-entrant.
  ACCESS_GUARD(list);
  List_RemoveAll(list, 1);
  List_Init(list, ListModeAppend);
}

}  // namespace

const ClassDefinition ListClass = {
    "List", kRevision, sizeof(List),
    List_Create, SlotClean<List, ListClass, List_Clean>, SlotDestroy<List, ListClass, List_Destroy>,
    SlotNoText, SlotClean<List, ListClass, InitDestroying>, SlotCompare<List, List_Compare>,
    SlotCopy<List, ListClass, List_Copy>, SlotNoText};

ObjectHeader* List_Create() { return Access_CreateInstance(&ListClass); }

ObjectHeader* List_New(uint32_t mode) {
  ObjectHeader* header = List_Create();
  List_Init(Access_RecordOf<List>(header, ListClass), mode);
  return header;
}

// Sets only the mode: elements already held are neither removed nor rearranged, and
// allowDuplicates stays as it was.
Result List_Init(List* list, uint32_t mode) {
  if (list == nullptr) return ResultMissing;
  ACCESS_GUARD(list);
  list->mode = mode;
  return ResultOk;
}

void List_Clean(List* list) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  // With 0 the held objects survive their elements, so whoever owns them must still destroy them.
  List_RemoveAll(list, 0);
  list->head = nullptr;
  list->tail = nullptr;
  list->no = 0;
  list->mode = ListModeAppend;
  list->allowDuplicates = 0;
}

// Held objects are not destroyed, as List_Clean drops only the elements; call List_RemoveAll with
// 1 first when they should go too.
void List_Destroy(List** list) { Access_DestroyRecord(list, List_Clean); }

Result List_AddHead(List* list, ListElement* element) { return AddAtEnd(list, element, true); }

Result List_AddTail(List* list, ListElement* element) { return AddAtEnd(list, element, false); }

Result List_InsertAt(List* list, ListElement* element, uint32_t index) {
  if (list == nullptr || element == nullptr) return ResultMissing;
  ACCESS_GUARD(list);
  if (index == 0) return List_AddHead(list, element);
  // An index past the end is no error: in a list of three, 3 and 0x7FFFFFFF both append.
  if (index >= list->no) return List_AddTail(list, element);
  ListElement* at = List_GetElementAtIndex(list, index);
  if (at == nullptr) {
    // The chain is shorter than `no` says: append and count again.
    const Result result = List_AddTail(list, element);
    List_RefreshNo(list);
    return result;
  }
  // Read before the new element is joined to its follower, while that one still points back at its
  // old neighbour.
  ListElement* before = at->prev;
  ListElement_NextSet(element, at);
  ListElement_PrevSet(element, before);
  list->no += 1;
  return ResultOk;
}

void List_RefreshNo(List* list) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  uint32_t count = 0;
  for (ListElement* element = list->head; element != nullptr; element = element->next) ++count;
  list->no = count;
}

// The key's own Compare decides what matches. The complement keeps a miss at the front apart from
// a hit there: ~0 is -1, while a hit at the head is 0.
int32_t List_FindElement(List* list, ObjectHeader* key) {
  if (list == nullptr || key == nullptr || key->instance == nullptr || key->Compare == nullptr) {
    return ListFindMissing;
  }
  ACCESS_GUARD(list);
  int32_t index = 0;
  for (ListElement* element = list->head; element != nullptr; element = element->next, ++index) {
    const int32_t order = key->Compare(key, element->element);
    if (order == 0) return index;
    if ((order == 1 || order == -1) && list->mode == ListModeOrdered) return ~index;
  }
  return ~index;
}

Result List_Add(List* list, ObjectHeader* object) {
  if (list == nullptr) return ResultMissing;
  ListElement* element = ListElement_NewHolding(object);
  if (element == nullptr) return ResultMissing;
  ACCESS_GUARD(list);
  const Result result = InsertByMode(list, element);
  // Only the wrapping element is released; the refused object stays with the caller.
  if (result != ResultOk) ListElement_Destroy(&element);
  return result;
}

// Goes to the head whatever the mode and without a duplicate check, so that List_Pop returns the
// newest object first.
Result List_Push(List* list, ObjectHeader* object) {
  if (object == nullptr) return ResultNoMemory;
  if (list == nullptr) return ResultMissing;
  ListElement* element = ListElement_NewHolding(object);
  if (element == nullptr) return ResultMissing;
  return List_AddHead(list, element);
}

void List_RemoveAt(List* list, int32_t destroyObject) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  ListElement* first = list->head;
  if (first == nullptr) return;
  Splice(list, first);
  // The object is reached through the element, so it must go before Discard frees that element.
  if (destroyObject != 0) Access_DestroyObject(first->element);
  Discard(list, first);
}

void List_RemoveAll(List* list, int32_t destroyObject) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  while (list->head != nullptr) List_RemoveAt(list, destroyObject);
}

// Matches by address, not by Compare, and removes only the first element holding the object, which
// itself is not destroyed.
void List_Remove(List* list, ObjectHeader* object) {
  if (list == nullptr || object == nullptr) return;
  ACCESS_GUARD(list);
  ListElement* element = list->head;
  while (element != nullptr && element->element != object) element = element->next;
  if (element == nullptr) return;
  Splice(list, element);
  Discard(list, element);
}

ObjectHeader* List_Pop(List* list) {
  if (list == nullptr) return nullptr;
  ACCESS_GUARD(list);
  // Fetched before List_RemoveAt frees the element; an empty list gives null.
  ObjectHeader* object = list->head != nullptr ? list->head->element : nullptr;
  List_RemoveAt(list, 0);
  return object;
}

// Gives null past the end. The guard ends on return, so a caller that goes on using the element
// should hold the list's lock itself, as List_InsertAt does.
ListElement* List_GetElementAtIndex(List* list, uint32_t index) {
  if (list == nullptr) return nullptr;
  ACCESS_GUARD(list);
  ListElement* element = list->head;
  for (uint32_t i = 0; i < index && element != nullptr; ++i) element = element->next;
  return element;
}

uint32_t List_CountGet(List* list) {
  if (list == nullptr) return 0;
  ACCESS_GUARD(list);
  return list->no;
}

ObjectHeader* List_Copy(List* list) {
  if (list == nullptr) return nullptr;
  ACCESS_GUARD(list);
  List* copy = Access_RecordOf<List>(List_New(list->mode), ListClass);
  if (copy == nullptr) return nullptr;
  ACCESS_GUARD(copy);
  copy->allowDuplicates = list->allowDuplicates;
  // Appended in the source's order: re-adding by the mode would reverse a head-inserting list.
  for (ListElement* source = list->head; source != nullptr; source = source->next) {
    ListElement* element = Access_RecordOf<ListElement>(ListElement_Copy(source), ListElementClass);
    if (element == nullptr) {
      List_RemoveAll(copy, 1);
      List_Destroy(&copy);
      return nullptr;
    }
    List_AddTail(copy, element);
  }
  return copy->owner;
}

// The analysis cannot tell which of the two locks, taken in address order, is whose.
int32_t List_Compare(List* a, List* b) NO_THREAD_SAFETY_ANALYSIS {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  // Both locks, the lower address first, so that two comparisons of the same pair cannot deadlock.
  const bool aFirst = std::less<List*>()(a, b);
  ACCESS_GUARD(aFirst ? a : b);
  ACCESS_GUARD(aFirst ? b : a);
  ListElement* x = a->head;
  ListElement* y = b->head;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    result = ListElement_Compare(x, y);
    if (result != 0) return result;
  }
  if (x != nullptr) return 1;
  return y != nullptr ? -1 : 0;
}
