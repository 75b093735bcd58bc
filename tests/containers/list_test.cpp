// SPDX-License-Identifier: MIT
#include "containers/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "containers/buffer.h"
#include "test_item.h"

namespace {

typedef std::vector<int32_t> Values;

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { ItemsDestroyed = 0; }
  void TearDown() override {
    for (List* list : lists_) {
      // The 1 destroys the objects still listed, so a test must not itself destroy an item that it
      // leaves in a list.
      List_RemoveAll(list, 1);
      List_Destroy(&list);
    }
  }

  // A list holding new items with these values in this order, then set to the mode.
  List* Make(const Values& values, uint32_t mode = ListModeAppend) {
    List* list = Access_RecordOf<List>(List_Create(), ListClass);
    EXPECT_NE(list, nullptr);
    lists_.push_back(list);
    for (int32_t value : values) EXPECT_EQ(List_Add(list, Item_New(value)), ResultOk);
    // The mode is set last, so the values are appended in the given order whatever the mode.
    // List_Init keeps the elements, unlike the Init slot in the header, which destroys the
    // objects.
    EXPECT_EQ(List_Init(list, mode), ResultOk);
    return list;
  }

  std::vector<List*> lists_;
};

TEST_F(ListTest, AddPlacesByMode) {
  struct Case {
    uint32_t mode;
    Values added;
    Values expected;
  };
  // Ordered mode looks for a difference of exactly 1 in either direction and inserts there: 2 goes
  // before 1, and 29 before 30. A 20 differs by 10 from both 10 and 30, so it goes to the end.
  const Case cases[] = {
      {ListModeAppend, {1, 2, 3}, {1, 2, 3}},
      {ListModeHead, {1, 2, 3}, {3, 2, 1}},
      {ListModeQueue, {1, 2, 3}, {1, 2, 3}},
      {ListModeStack, {1, 2, 3}, {3, 2, 1}},
      {4, {1, 2, 3}, {1, 2, 3}},  // values without a name append
      {7, {1, 2, 3}, {1, 2, 3}},
      {0xFFFFFFFF, {1, 2, 3}, {1, 2, 3}},
      {ListModeUnique, {1, 30, 2}, {1, 30, 2}},      // no early stop: new objects are appended
      {ListModeOrdered, {1, 2, 3}, {3, 2, 1}},       // every search stops at the head, which differs by 1
      {ListModeOrdered, {10, 30, 29}, {10, 29, 30}}, // 29 stops at 30 (difference -1) and goes before it
      {ListModeOrdered, {10, 30, 20}, {10, 30, 20}}, // no difference of exactly 1: appended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    // The list starts empty in the mode under test, so the first item is placed by that mode as
    // well.
    List* list = Make({}, c.mode);
    for (int32_t value : c.added) EXPECT_EQ(List_Add(list, Item_New(value)), ResultOk);
    EXPECT_EQ(ListValues(list), c.expected);
  }
  EXPECT_EQ(List_Add(nullptr, nullptr), ResultMissing);
}

TEST_F(ListTest, AnEqualObjectIsRefusedOrInsertedBeforeWithDuplicates) {
  for (uint32_t mode : {ListModeUnique, ListModeOrdered}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    // The values lie 4 apart, so ordered mode does not stop early at a neighbour and reaches the
    // equal 5 at index 1.
    List* list = Make({1, 5, 9}, mode);
    ObjectHeader* equal = Item_New(5);
    EXPECT_EQ(List_Add(list, equal), ResultAlreadyListed);
    EXPECT_EQ(ListValues(list), (Values{1, 5, 9}));
    EXPECT_EQ(ItemsDestroyed, 0);  // still the caller's
    list->allowDuplicates = 1;
    // The refused item was not taken over, so the same one can be offered again; it goes before
    // its equal, at index 1.
    EXPECT_EQ(List_Add(list, equal), ResultOk);
    EXPECT_EQ(ListValues(list), (Values{1, 5, 5, 9}));
    EXPECT_EQ(List_GetElementAtIndex(list, 1)->element, equal);
  }
}

TEST_F(ListTest, FindElementGivesTheIndexOrTheComplementOfTheInsertionPoint) {
  struct Case {
    const char* name;
    uint32_t mode;
    Values held;
    int32_t key;
    int32_t expected;
  };
  // A miss is reported as the complement of the index to insert at, -index - 1: past three
  // elements it is -4, in an empty list -1. Ordered, 21 stops at 20 (index 1) and gives -2; 2
  // stops at 1 (index 0) and gives -1 although an equal follows.
  const Case cases[] = {
      {"empty", ListModeAppend, {}, 1, -1},
      {"miss, appending", ListModeAppend, {1, 2, 3}, 7, -4},
      {"miss, unique", ListModeUnique, {1, 2, 3}, 7, -4},
      {"match at the second", ListModeAppend, {1, 2, 3}, 2, 1},
      {"match at the second, unique", ListModeUnique, {1, 2, 3}, 2, 1},
      {"ordered stops at a difference of 1", ListModeOrdered, {10, 20, 30}, 21, -2},
      {"ordered stops before a later equal", ListModeOrdered, {1, 2, 3}, 2, -1},
      {"ordered walks past other differences", ListModeOrdered, {10, 20, 30}, 5, -4},
      {"appending does not stop at 1", ListModeAppend, {10, 20, 30}, 21, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List* list = Make(c.held, c.mode);
    ObjectHeader* key = Item_New(c.key);
    EXPECT_EQ(List_FindElement(list, key), c.expected);
    key->Destroy(&key);
  }
}

TEST_F(ListTest, FindElementWithoutListOrKeyGivesTheSmallestValue) {
  List* list = Make({1});
  ObjectHeader* key = Item_New(1);
  // A shallow copy of the key's header without its record. It shares the rest with the original,
  // so only the original is destroyed.
  ObjectHeader withoutRecord = *key;
  withoutRecord.instance = nullptr;
  EXPECT_EQ(List_FindElement(nullptr, key), INT32_MIN);
  EXPECT_EQ(List_FindElement(list, nullptr), INT32_MIN);
  EXPECT_EQ(List_FindElement(list, &withoutRecord), INT32_MIN);
  key->Destroy(&key);
  // In a searching mode that result appends.
  List_Init(list, ListModeUnique);
  EXPECT_EQ(List_Add(list, nullptr), ResultOk);
  EXPECT_EQ(List_CountGet(list), 2u);
  // A null object is accepted: it gets an element of its own that holds nothing.
  EXPECT_EQ(list->tail->element, nullptr);
}

TEST_F(ListTest, InsertAtPlacesBeforeTheElementAtTheIndex) {
  struct Case {
    uint32_t index;
    Values expected;
  };
  // Index 3 is one past the last element and appends, and so does an index far beyond the end.
  const Case cases[] = {
      {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}}, {3, {1, 2, 3, 9}}, {100, {1, 2, 3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    List* list = Make({1, 2, 3});
    // InsertAt takes a ready element, not an object; once inserted it belongs to the list and is
    // released with it.
    EXPECT_EQ(List_InsertAt(list, ListElement_NewHolding(Item_New(9)), c.index), ResultOk);
    EXPECT_EQ(ListValues(list), c.expected);
  }
  EXPECT_EQ(List_InsertAt(nullptr, nullptr, 0), ResultMissing);
  EXPECT_EQ(List_InsertAt(Make({}), nullptr, 0), ResultMissing);
}

TEST_F(ListTest, InsertAtRepairsACountLongerThanTheChain) {
  List* list = Make({1, 2, 3});
  // Index 4 is below this false count, but the walk runs out after three elements. The new one is
  // then appended, and the count becomes 4, not 5 + 1.
  list->no = 5;
  EXPECT_EQ(List_InsertAt(list, ListElement_NewHolding(Item_New(9)), 4), ResultOk);
  EXPECT_EQ(ListValues(list), (Values{1, 2, 3, 9}));  // also checks that no is 4 again
}

TEST_F(ListTest, RemoveTakesOnlyTheFirstElementHoldingTheHeader) {
  List* list = Make({2});
  ObjectHeader* twice = Item_New(1);
  // Push puts the item first and Add puts it last, so the list reads 1, 2, 1 with one header in
  // two elements. Both must not stay: the RemoveAll in TearDown would destroy the item twice.
  List_Push(list, twice);
  List_Add(list, twice);
  ListElement* second = list->tail;
  List_Remove(list, twice);
  EXPECT_EQ(ListValues(list), (Values{2, 1}));
  EXPECT_EQ(list->tail, second);

  ObjectHeader* stranger = Item_New(7);
  List_Remove(list, stranger);
  List_Remove(list, nullptr);
  List_Remove(nullptr, stranger);
  EXPECT_EQ(ListValues(list), (Values{2, 1}));
  EXPECT_EQ(ItemsDestroyed, 0);
  stranger->Destroy(&stranger);
}

TEST_F(ListTest, RemoveAllDestroysTheObjectsOnlyWhenTold) {
  List* destroying = Make({1, 2, 3});
  List_RemoveAll(destroying, 1);
  EXPECT_EQ(ItemsDestroyed, 3);
  EXPECT_EQ(ListValues(destroying), Values{});

  List* keeping = Make({4, 5});
  // Taken before the removal, since afterwards the list has no way to reach the objects and they
  // would leak.
  std::vector<ObjectHeader*> held = {keeping->head->element, keeping->tail->element};
  List_RemoveAll(keeping, 0);
  EXPECT_EQ(ListValues(keeping), Values{});
  EXPECT_EQ(Item_ValueOf(held[0]) + Item_ValueOf(held[1]), 9);  // still valid
  for (ObjectHeader* header : held) header->Destroy(&header);
  // Three destroyed with the first list and two just now by hand.
  EXPECT_EQ(ItemsDestroyed, 5);
}

TEST_F(ListTest, PopAndRemoveAtOnAnEmptyListChangeNothing) {
  List* list = Make({});
  List_RemoveAt(list, 1);
  EXPECT_EQ(List_Pop(list), nullptr);
  EXPECT_EQ(ListValues(list), Values{});
  EXPECT_EQ(List_Pop(nullptr), nullptr);
  List_RemoveAt(nullptr, 1);

  List* filled = Make({1, 2});
  // Pop takes the first element and hands its object to the caller, who has to destroy it.
  ObjectHeader* first = List_Pop(filled);
  EXPECT_EQ(Item_ValueOf(first), 1);
  EXPECT_EQ(ListValues(filled), (Values{2}));
  EXPECT_EQ(ItemsDestroyed, 0);
  first->Destroy(&first);
}

TEST_F(ListTest, PushPutsFirstWhateverTheModeAndRefusesNone) {
  List* queue = Make({1, 2}, ListModeQueue);
  EXPECT_EQ(List_Push(queue, nullptr), ResultNoMemory);
  // With both missing the object decides: ResultNoMemory. Only with an object present is the
  // missing list reported, as ResultMissing.
  EXPECT_EQ(List_Push(nullptr, nullptr), ResultNoMemory);
  EXPECT_EQ(ListValues(queue), (Values{1, 2}));
  EXPECT_EQ(List_Push(queue, Item_New(0)), ResultOk);
  EXPECT_EQ(ListValues(queue), (Values{0, 1, 2}));
  ObjectHeader* item = Item_New(3);
  EXPECT_EQ(List_Push(nullptr, item), ResultMissing);
  // A failed push does not take the item over.
  item->Destroy(&item);
}

TEST_F(ListTest, CleanEmptiesWithoutDestroyingAndReturnsToAppending) {
  List* list = Make({1, 2}, ListModeUnique);
  list->allowDuplicates = 1;
  std::vector<ObjectHeader*> held = {list->head->element, list->tail->element};
  List_Clean(list);
  EXPECT_EQ(ListValues(list), Values{});
  EXPECT_EQ(list->mode, ListModeAppend);
  // Clean resets the duplicates flag along with the mode, so a list that is reused needs both set
  // again.
  EXPECT_EQ(list->allowDuplicates, 0);
  EXPECT_EQ(ItemsDestroyed, 0);
  for (ObjectHeader* header : held) header->Destroy(&header);
}

TEST_F(ListTest, GetElementAtIndexAndCount) {
  List* list = Make({1, 2, 3});
  EXPECT_EQ(Item_ValueOf(List_GetElementAtIndex(list, 2)->element), 3);
  EXPECT_EQ(List_GetElementAtIndex(list, 3), nullptr);
  EXPECT_EQ(List_GetElementAtIndex(nullptr, 0), nullptr);
  EXPECT_EQ(List_CountGet(list), 3u);
  EXPECT_EQ(List_CountGet(nullptr), 0u);
}

TEST_F(ListTest, CopyOfAListOfBuffersIsIndependentAndInOrder) {
  // In head mode 0A goes in first and 01 02 then in front of it. A copy made by adding from head
  // to tail in this same mode would turn the order round, which the final text would show.
  List* list = Make({}, ListModeHead);
  const std::vector<std::vector<uint8_t>> contents = {{0x0A}, {0x01, 0x02}};
  for (const auto& bytes : contents) {
    ObjectHeader* header = Buffer_Create();
    Buffer* buffer = Access_RecordOf<Buffer>(header, BufferClass);
    Buffer_Init(buffer, 4);
    Buffer_Add(buffer, bytes.data(), bytes.size());
    List_Add(list, header);
  }
  List* copy = Access_RecordOf<List>(List_Copy(list), ListClass);
  ASSERT_NE(copy, nullptr);
  lists_.push_back(copy);
  EXPECT_EQ(copy->mode, ListModeHead);
  EXPECT_EQ(List_Compare(copy, list), 0);
  EXPECT_NE(copy->head->element, list->head->element);

  // The source's buffers are destroyed before the copy is read, so an object shared by both lists
  // would be read after its release.
  List_RemoveAll(list, 1);
  std::string texts;
  for (ListElement* element = copy->head; element != nullptr; element = element->next) {
    char* text = element->element->ToText(element->element);
    texts += std::string(text) + " ";
    Definitions_FreeText(text);
  }
  EXPECT_EQ(texts, "0102 0A ");
  EXPECT_EQ(List_Copy(nullptr), nullptr);
}

TEST_F(ListTest, CompareGoesElementByElementThenByLength) {
  struct Case {
    Values a;
    Values b;
    int32_t expected;
  };
  // At the second position 5 - 2 = 3 settles the comparison, though the lengths 2 and 3 alone
  // would give -1. Lengths count only when the shorter list runs out without a difference.
  const Case cases[] = {
      {{1, 2}, {1, 2}, 0}, {{1, 2, 3}, {1, 2}, 1}, {{1, 2}, {1, 2, 3}, -1},
      {{1, 5}, {1, 2, 0}, 3},  // the objects' own result, before the lengths
      {{}, {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(List_Compare(Make(c.a), Make(c.b)), c.expected);
  List* list = Make({1});
  EXPECT_EQ(List_Compare(list, list), 0);
  EXPECT_EQ(List_Compare(nullptr, list), -1);
  EXPECT_EQ(List_Compare(list, nullptr), 1);
}

TEST_F(ListTest, InitSlotDestroysTheObjectsAndReturnsToAppending) {
  List* list = Make({1, 2}, ListModeUnique);
  // The slot is called through the header with no mode argument, so the list falls back to
  // appending.
  list->owner->Init(list->owner);
  EXPECT_EQ(ItemsDestroyed, 2);
  EXPECT_EQ(ListValues(list), Values{});
  EXPECT_EQ(list->mode, ListModeAppend);
}

TEST_F(ListTest, DestroySlotsRefuseAHeaderOfAnotherClass) {
  ObjectHeader* buffer = Buffer_Create();
  ObjectHeader* list = List_Create();
  struct Case {
    const ClassDefinition* destroyer;
    ObjectHeader* foreign;
  };
  const Case cases[] = {{&ListClass, buffer}, {&ListElementClass, list}, {&BufferClass, list}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destroyer->name);
    // A separate variable, so that a destroyer clearing it is noticed against the untouched
    // pointer in the case.
    ObjectHeader* variable = c.foreign;
    EXPECT_EQ(c.destroyer->destroy(&variable), 1);
    EXPECT_EQ(variable, c.foreign);
  }
  Buffer* record = Access_RecordOf<Buffer>(buffer, BufferClass);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Buffer_Init(record, 2), ResultOk);  // intact and usable
  EXPECT_EQ(ListClass.destroy(&list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(BufferClass.destroy(&buffer), 0);
}

}  // namespace

namespace {

// Adds from several threads at once: the list's lock must keep the chain and the count whole.
TEST(ListThreads, ConcurrentAddsKeepTheChainWhole) {
  List* list = Access_RecordOf<List>(List_New(ListModeQueue), ListClass);
  ASSERT_NE(list, nullptr);
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([list, t] {
      // Thread t adds t * 100 to t * 100 + 99, so the four ranges do not overlap. Add results are
      // not looked at; a lost item shows in the count below.
      for (int i = 0; i < kEach; ++i) List_Add(list, Item_New(t * kEach + i));
    });
  }
  // The chain is walked only after each thread has finished.
  for (std::thread& thread : threads) thread.join();
  std::vector<int32_t> values = ListValues(list);
  // Ends the test on a wrong size before the loop below indexes 400 values. Sorted, they must be
  // exactly 0 to 399, so an item lost and another listed twice cannot cancel out.
  ASSERT_EQ(values.size(), size_t{kThreads * kEach});
  std::sort(values.begin(), values.end());
  for (int i = 0; i < kThreads * kEach; ++i) ASSERT_EQ(values[i], i);
  List_RemoveAll(list, 1);
  List_Destroy(&list);
}

}  // namespace
