// SPDX-License-Identifier: MIT
#include "containers/list_element.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/buffer.h"
#include "containers/list.h"
#include "test_item.h"

namespace {

// Loose elements a, b, c, d, each holding nothing, released at the end.
class ListElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (ListElement*& element : elements_) element = ListElement_NewHolding(nullptr);
  }
  void TearDown() override {
    for (ListElement*& element : elements_) ListElement_Destroy(&element);
  }

  ListElement* elements_[4] = {};
  // References into the array, so the names and the loops over elements_ see the same pointers.
  ListElement*& a = elements_[0];
  ListElement*& b = elements_[1];
  ListElement*& c = elements_[2];
  ListElement*& d = elements_[3];
};

// Both directions, with the fields named by the direction: set(x, y) links y on x's `forward`
// side. c was linked to b and d to a; setting b on a detaches c from b and d from a.
TEST_F(ListElementTest, LinkingDetachesTheOldPartnersOnBothSides) {
  struct Direction {
    const char* name;
    void (*set)(ListElement*, ListElement*);
    // Member pointers let one sequence check both setters: for PrevSet forward is prev and back is
    // next.
    ListElement* ListElement::*forward;
    ListElement* ListElement::*back;
  };
  const Direction directions[] = {
      {"NextSet", ListElement_NextSet, &ListElement::next, &ListElement::prev},
      {"PrevSet", ListElement_PrevSet, &ListElement::prev, &ListElement::next},
  };
  for (const Direction& way : directions) {
    SCOPED_TRACE(way.name);
    // Clears the links left by the previous direction; Clean resets an element's own fields only,
    // so each of the four needs it.
    for (ListElement* element : elements_) ListElement_Clean(element);
    way.set(c, b);
    way.set(a, d);
    way.set(a, b);
    EXPECT_EQ(c->*way.forward, nullptr);
    EXPECT_EQ(d->*way.back, nullptr);
    EXPECT_EQ(b->*way.back, a);
    EXPECT_EQ(a->*way.forward, b);
  }
}

TEST_F(ListElementTest, UnlinkingAndSelfLinks) {
  ListElement_NextSet(a, b);
  ListElement_NextSet(a, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->prev, nullptr);

  ListElement_NextSet(a, b);
  // Linking an element to itself is ignored: the link between a and b made just before must
  // survive both attempts.
  ListElement_NextSet(a, a);
  ListElement_PrevSet(b, b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  ListElement_NextSet(nullptr, a);
  EXPECT_EQ(a->prev, nullptr);
}

TEST_F(ListElementTest, InitSetsTheObjectAndBothNeighbours) {
  ObjectHeader* item = Item_New(4);
  // The third argument becomes the next element and the fourth the previous one, giving the chain
  // a, b, c.
  ListElement_Init(b, item, c, a);
  EXPECT_EQ(b->element, item);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(c->prev, b);
  ListElement_Clean(b);  // the neighbours keep their own fields
  EXPECT_EQ(b->element, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(a->next, b);
  // Clean left a and c pointing at b, which no longer points back; the one-sided links are undone
  // before TearDown destroys the elements.
  a->next = nullptr;
  c->prev = nullptr;
  item->Destroy(&item);
}

TEST_F(ListElementTest, CompareByTheHeldObjects) {
  struct Case {
    int32_t left;  // -1: holds nothing
    int32_t right;
    int32_t expected;
  };
  // The held objects' own result is passed on unchanged, so 7 against 3 gives 4 and not 1. An
  // element holding nothing comes before one that holds something, and two empty ones are equal.
  const Case cases[] = {{7, 3, 4}, {3, 3, 0}, {3, -1, 1}, {-1, 3, -1}, {-1, -1, 0}};
  for (const Case& item : cases) {
    ObjectHeader* left = item.left >= 0 ? Item_New(item.left) : nullptr;
    ObjectHeader* right = item.right >= 0 ? Item_New(item.right) : nullptr;
    // From the second case on, the object set before may already be destroyed, so the setter must
    // replace the pointer without touching the old object.
    ListElement_ElementSet(a, left);
    ListElement_ElementSet(b, right);
    EXPECT_EQ(ListElement_Compare(a, b), item.expected) << item.left << " vs " << item.right;
    if (left) left->Destroy(&left);
    if (right) right->Destroy(&right);
  }
  EXPECT_EQ(ListElement_Compare(nullptr, a), -1);
  EXPECT_EQ(ListElement_Compare(a, nullptr), 1);
}

TEST(ListElementCopy, MakesAnUnlinkedElementHoldingACopyAndLeavesTheSourceListAlone) {
  List* list = Access_RecordOf<List>(List_Create(), ListClass);
  for (int32_t value : {1, 2, 3}) List_Add(list, Item_New(value));
  ListElement* middle = List_GetElementAtIndex(list, 1);
  // Copied from the middle of the list, where both neighbours exist: a copy that took the links
  // over would show a next or prev.
  ObjectHeader* header = middle->owner->Copy(middle->owner);
  ListElement* copy = Access_RecordOf<ListElement>(header, ListElementClass);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->prev, nullptr);
  EXPECT_NE(copy->element, middle->element);
  EXPECT_EQ(Item_ValueOf(copy->element), 2);
  EXPECT_EQ(ListValues(list), (std::vector<int32_t>{1, 2, 3}));

  // Remembered first, because setting the element to null only drops the reference and the copied
  // item would be lost.
  ObjectHeader* copied = copy->element;
  ListElement_ElementSet(copy, nullptr);
  ObjectHeader* emptyCopy = ListElement_Copy(copy);
  ASSERT_NE(emptyCopy, nullptr);
  EXPECT_EQ(static_cast<ListElement*>(emptyCopy->instance)->element, nullptr);
  EXPECT_EQ(emptyCopy->Destroy(&emptyCopy), ResultOk);

  EXPECT_EQ(copied->Destroy(&copied), ResultOk);
  EXPECT_EQ(header->Destroy(&header), ResultOk);
  List_RemoveAll(list, 1);
  List_Destroy(&list);
  EXPECT_EQ(ListElement_Copy(nullptr), nullptr);
}

TEST(ListElementText, IsTheTextOfTheHeldObject) {
  ObjectHeader* buffer = Buffer_Create();
  Buffer* record = Access_RecordOf<Buffer>(buffer, BufferClass);
  const uint8_t bytes[] = {0xAB, 0x01};
  Buffer_Init(record, 2);
  Buffer_Add(record, bytes, 2);
  ListElement* element = ListElement_NewHolding(buffer);
  ObjectHeader* header = element->owner;
  char* text = header->ToText(header);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "AB01");
  Definitions_FreeText(text);
  ListElement_ElementSet(element, nullptr);
  // Without an object there is no text at all: the result is null, not an empty string.
  EXPECT_EQ(header->ToText(header), nullptr);
  ListElement_Destroy(&element);
  EXPECT_EQ(element, nullptr);
  // Destroying the element left the buffer alive, so it is released here.
  buffer->Destroy(&buffer);
}

}  // namespace
