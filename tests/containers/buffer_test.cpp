// SPDX-License-Identifier: MIT
#include "containers/buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "containers/list.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A ring as the cases describe it: capacity, the start index it was emptied at, then the bytes.
struct Ring {
  uint32_t capacity;
  uint32_t start;
  // Must fit the capacity, or the add inside Make fails the test.
  Bytes held;
};

class BufferTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The slot gets the address of the loop's copy, so the entries of headers_ keep their old
    // pointers and must not be used after this loop.
    for (ObjectHeader* header : headers_) EXPECT_EQ(header->Destroy(&header), ResultOk);
  }

  Buffer* Make(const Ring& ring) {
    ObjectHeader* header = Buffer_Create();
    EXPECT_NE(header, nullptr);
    headers_.push_back(header);
    Buffer* buffer = Access_RecordOf<Buffer>(header, BufferClass);
    EXPECT_EQ(Buffer_Init(buffer, ring.capacity), ResultOk);
    // Set between Init and Add because Add writes from here on; moving start once bytes are held
    // would make the ring read other bytes than were added.
    buffer->start = ring.start;  // an empty ring may start anywhere below its capacity
    // Buffer_Add answers ResultMissing for zero bytes, so an empty ring is left as Init made it.
    if (!ring.held.empty()) {
      EXPECT_EQ(Buffer_Add(buffer, ring.held.data(), ring.held.size()), ResultOk);
    }
    return buffer;
  }

  // The stored bytes in ring order, read from the fields.
  static Bytes Content(const Buffer* buffer) {
    Bytes bytes;
    for (uint32_t i = 0; i < buffer->count; ++i) {
      // Wraps at the capacity, not at storageSize, which can be larger after a smaller Init. With
      // capacity 0 the count is 0 too, so the loop does not divide by zero.
      bytes.push_back(buffer->storage[(buffer->start + i) % buffer->capacity]);
    }
    return bytes;
  }

  // The whole allocated block by index, including bytes beyond the capacity and bytes that are not
  // held.
  static Bytes Storage(const Buffer* buffer) {
    return Bytes(buffer->storage, buffer->storage + buffer->storageSize);
  }

  // The text belongs to the caller, so it is copied before it is freed. A null text becomes
  // "(none)", which stays distinct from "Null", the text Buffer_ToText gives for a missing buffer.
  static std::string Text(Buffer* buffer) {
    char* text = Buffer_ToText(buffer);
    std::string result = text != nullptr ? text : "(none)";
    Definitions_FreeText(text);
    return result;
  }

  std::vector<ObjectHeader*> headers_;
};

const Ring kWrapped = {8, 6, {1, 2, 3, 4, 5}};  // stored at indexes 6, 7, 0, 1, 2

TEST_F(BufferTest, AddWritesAtTheRingEndOrRefusesWithoutChange) {
  struct Case {
    const char* name;
    Ring ring;
    Bytes added;
    Result result;
    Bytes storage;
  };
  // Storage is listed from index 0, so the wrapped ring's first bytes 1 and 2 stand last, at 6 and
  // 7. The zeros come from Init and reveal a partial write: 5 held + 4 added = 9 exceeds 8, so
  // indexes 3 to 5 must still be 0 after the refusal.
  const Case cases[] = {
      {"write index (6 + 5) mod 8 = 3", kWrapped, {6, 7, 8}, ResultOk, {3, 4, 5, 6, 7, 8, 1, 2}},
      {"one byte too many", kWrapped, {6, 7, 8, 9}, ResultNoMemory, {3, 4, 5, 0, 0, 0, 1, 2}},
      {"split across the end", {8, 6, {}}, {1, 2, 3, 4, 5}, ResultOk, {3, 4, 5, 0, 0, 0, 1, 2}},
      {"exactly full", {4, 0, {}}, {1, 2, 3, 4}, ResultOk, {1, 2, 3, 4}},
      {"no bytes", {4, 0, {9}}, {}, ResultMissing, {9, 0, 0, 0}},
      {"no capacity", {0, 0, {}}, {1}, ResultNoMemory, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer* buffer = Make(c.ring);
    const Bytes before = Content(buffer);
    EXPECT_EQ(Buffer_Add(buffer, c.added.data(), c.added.size()), c.result);
    EXPECT_EQ(Storage(buffer), c.storage);
    // Adding moves only the end of the ring; the start changes when bytes are taken out.
    EXPECT_EQ(buffer->start, c.ring.start);
    Bytes expected = before;
    if (c.result == ResultOk) expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Content(buffer), expected);
  }
}

TEST_F(BufferTest, AddRefusesMissingArgumentsAndFailsWithoutStorage) {
  const uint8_t byte = 7;
  Buffer* buffer = Make({4, 0, {}});
  EXPECT_EQ(Buffer_Add(nullptr, &byte, 1), ResultMissing);
  EXPECT_EQ(Buffer_Add(buffer, nullptr, 1), ResultMissing);
  EXPECT_EQ(buffer->count, 0u);
  // A record whose storage allocation failed: capacity without storage.
  Buffer bare = {nullptr, nullptr, 4, 0, 0, 0};
  // One byte fits the capacity of 4, so the room check passes and the copy itself has to fail;
  // hence ResultCopyFailed and not ResultNoMemory. The count must not have been raised by then.
  EXPECT_EQ(Buffer_Add(&bare, &byte, 1), ResultCopyFailed);
  EXPECT_EQ(bare.count, 0u);
}

TEST_F(BufferTest, CleanKeepsStorageButRefusesAddsUntilInit) {
  Buffer* buffer = Make({8, 0, {1, 2, 3}});
  uint8_t* storage = buffer->storage;
  Buffer_Clean(buffer);
  const Bytes four = {1, 2, 3, 4};
  // The block still has 8 bytes, so 4 would fit it; the add is refused because Clean takes the
  // capacity away, not the storage.
  EXPECT_EQ(Buffer_Add(buffer, four.data(), 4), ResultNoMemory);
  EXPECT_EQ(buffer->count, 0u);
  EXPECT_EQ(buffer->storage, storage);
  EXPECT_EQ(Storage(buffer), Bytes(8, 0));
  EXPECT_EQ(Buffer_Init(buffer, 8), ResultOk);
  // The kept block is long enough for 8, so Init takes it up again instead of allocating.
  EXPECT_EQ(buffer->storage, storage);
  EXPECT_EQ(Buffer_Add(buffer, four.data(), 4), ResultOk);
}

TEST_F(BufferTest, InitSmallerKeepsStorageAndWrapsAtTheNewCapacity) {
  Buffer* buffer = Make({8, 0, {9, 9}});
  uint8_t* storage = buffer->storage;
  EXPECT_EQ(Buffer_Init(buffer, 4), ResultOk);
  EXPECT_EQ(buffer->storage, storage);
  EXPECT_EQ(buffer->storageSize, 8u);
  EXPECT_EQ(buffer->capacity, 4u);
  // With start 3 and capacity 4 the three bytes go to indexes 3, 0 and 1, although the block has
  // free bytes from index 4 on.
  buffer->start = 3;
  const Bytes added = {1, 2, 3};
  EXPECT_EQ(Buffer_Add(buffer, added.data(), 3), ResultOk);
  EXPECT_EQ(Storage(buffer), (Bytes{2, 3, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Buffer_Add(buffer, added.data(), 1), ResultOk);  // write index (3 + 3) mod 4 = 2
  EXPECT_EQ(Storage(buffer), (Bytes{2, 3, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Text(buffer), "01020301");
  // Four bytes are held and the capacity is 4: the ring is full even though its block has 8 bytes.
  EXPECT_EQ(Buffer_Add(buffer, added.data(), 1), ResultNoMemory);

  // A capacity above the block's length needs a longer block; the old bytes are not carried over,
  // so Init must not be used to grow a ring that still holds data.
  EXPECT_EQ(Buffer_Init(buffer, 16), ResultOk);
  EXPECT_EQ(buffer->storageSize, 16u);
  EXPECT_EQ(Storage(buffer), Bytes(16, 0));
}

// The length passed to Buffer_Get is the block's size on entry and the number of bytes delivered
// on return: a block of 10 for 4 bytes comes back with length 4. A missing or too short block is
// replaced, and the block that comes back is the caller's to free.
TEST_F(BufferTest, GetDeliversRingOrderReusingABlockLongEnough) {
  struct Case {
    const char* name;
    Ring ring;
    uint32_t blockLength;  // 0: no block
    bool sameBlock;
  };
  const Case cases[] = {
      {"empty, no block: none stays none", {4, 0, {}}, 0, true},
      {"block of 10 for 4 bytes", {8, 0, {1, 2, 3, 4}}, 10, true},
      {"block of exactly count", {8, 0, {1, 2, 3, 4}}, 4, true},
      {"block too short", {8, 0, {1, 2, 3, 4}}, 2, false},
      {"no block, wrapped ring", kWrapped, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer* buffer = Make(c.ring);
    uint8_t* block = nullptr;
    if (c.blockLength != 0) {
      // Taken from the C heap because Buffer_Get may replace it, and the test frees whichever
      // block it ends up with by std::free.
      block = static_cast<uint8_t*>(std::calloc(c.blockLength, 1));
      std::memset(block, 0xEE, c.blockLength);
    }
    uint8_t* const given = block;
    uint32_t length = c.blockLength;
    EXPECT_EQ(Buffer_Get(buffer, &block, &length), ResultOk);
    EXPECT_EQ(length, c.ring.held.size());
    // A replaced block may come back at the same address; only a kept one is checked by address.
    // Writing a replaced block's count bytes into a short one is what the sanitizers would catch.
    if (c.sameBlock) {
      EXPECT_EQ(block, given);
    }
    EXPECT_EQ(Bytes(block, block + length), c.ring.held);
    if (c.blockLength != 0 && c.sameBlock) {
      // Of a block of 10 the last 6 bytes must still hold the 0xEE filling: only the delivered
      // bytes are written.
      EXPECT_EQ(Bytes(block + length, block + c.blockLength), Bytes(c.blockLength - length, 0xEE));
    }
    EXPECT_EQ(Content(buffer), c.ring.held);  // not consumed
    std::free(block);
  }
}

TEST_F(BufferTest, GetRefusesMissingArguments) {
  Buffer* buffer = Make({4, 0, {1}});
  uint8_t* block = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(Buffer_Get(nullptr, &block, &length), ResultMissing);
  EXPECT_EQ(Buffer_Get(buffer, nullptr, &length), ResultMissing);
  EXPECT_EQ(Buffer_Get(buffer, &block, nullptr), ResultMissing);
  EXPECT_EQ(block, nullptr);
}

TEST_F(BufferTest, MoveFromConsumesTheSourceFront) {
  struct Case {
    const char* name;
    Ring source;
    Ring destination;
    uint32_t length;
    Result result;
    Bytes moved;  // appended to the destination
    uint32_t sourceStart;
  };
  // The source's start advances by the bytes moved, modulo its capacity: (6 + 4) mod 8 = 2 and (6
  // + 2) mod 8 = 0. Asking for 6 of 2 held bytes moves 2 and succeeds. A destination of 3 holding
  // 1 has room for 2, so a move of 3 is refused as a whole, with ResultNoRoom where Buffer_Add
  // would say ResultNoMemory.
  const Case cases[] = {
      {"across the end of the source", kWrapped, {8, 0, {}}, 4, ResultOk, {1, 2, 3, 4}, 2},
      {"exactly up to the end", kWrapped, {8, 0, {}}, 2, ResultOk, {1, 2}, 0},
      {"more than the destination's room", kWrapped, {3, 0, {9}}, 3, ResultNoRoom, {}, 6},
      {"more than the source holds", {4, 0, {1, 2}}, {8, 5, {9}}, 6, ResultOk, {1, 2}, 2},
      {"nothing", kWrapped, {8, 0, {}}, 0, ResultMissing, {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer* source = Make(c.source);
    Buffer* destination = Make(c.destination);
    EXPECT_EQ(Buffer_MoveFrom(destination, source, c.length), c.result);
    Bytes expected = c.destination.held;
    expected.insert(expected.end(), c.moved.begin(), c.moved.end());
    EXPECT_EQ(Content(destination), expected);
    // What was moved is gone from the front and the rest keeps its order; after a refusal moved is
    // empty, so the source must be whole.
    EXPECT_EQ(Content(source), Bytes(c.source.held.begin() + c.moved.size(), c.source.held.end()));
    EXPECT_EQ(source->start, c.sourceStart);
  }
  EXPECT_EQ(Buffer_MoveFrom(nullptr, Make(kWrapped), 1), ResultMissing);
  EXPECT_EQ(Buffer_MoveFrom(Make(kWrapped), nullptr, 1), ResultMissing);
}

TEST_F(BufferTest, AddBufferAppendsACopyInRingOrder) {
  Buffer* source = Make(kWrapped);
  Buffer* destination = Make({8, 0, {9}});
  EXPECT_EQ(Buffer_AddBuffer(destination, source), ResultOk);
  EXPECT_EQ(Content(destination), (Bytes{9, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Content(source), kWrapped.held);
  // Unlike Buffer_MoveFrom this leaves the source as it was, start included. The destination now
  // holds 1 + 5 = 6 of 8, which leaves room for 2.
  EXPECT_EQ(source->start, 6u);
  // Room for the first run of the second copy (indexes 6 and 7) but not for all: nothing.
  EXPECT_EQ(Buffer_AddBuffer(destination, source), ResultNoMemory);
  EXPECT_EQ(destination->count, 6u);
  EXPECT_EQ(Buffer_AddBuffer(destination, Make({4, 0, {}})), ResultMissing);
  EXPECT_EQ(Buffer_AddBuffer(destination, nullptr), ResultMissing);
}

TEST_F(BufferTest, CompareCountsFirstThenBytesInRingOrder) {
  struct Case {
    Ring a;
    Ring b;
    int32_t expected;
  };
  // The shorter ring is less whatever its bytes are: {2} comes before {1, 0xFF}. Bytes count as
  // unsigned, so 0x80 is above 3, where a signed comparison would put it below. The start index
  // and the capacity play no part.
  const Case cases[] = {
      {{4, 0, {1, 2}}, {4, 0, {1, 2, 0}}, -1},
      {{4, 0, {2}}, {4, 0, {1, 0xFF}}, -1},
      {{4, 0, {1, 0xFF}}, {4, 0, {2}}, 1},
      {{4, 0, {1, 3}}, {4, 0, {1, 0x80}}, -1},
      {{4, 0, {1, 0x80}}, {4, 0, {1, 3}}, 1},
      {kWrapped, {5, 0, {1, 2, 3, 4, 5}}, 0},
      {{4, 0, {}}, {0, 0, {}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Buffer_Compare(Make(c.a), Make(c.b)), c.expected) << Text(Make(c.a)) << " vs " << Text(Make(c.b));
  }
  Buffer* some = Make(kWrapped);
  EXPECT_EQ(Buffer_Compare(some, some), 0);
  // A missing buffer sorts before an existing one.
  EXPECT_EQ(Buffer_Compare(nullptr, some), -1);
  EXPECT_EQ(Buffer_Compare(some, nullptr), 1);
}

TEST_F(BufferTest, ToTextGivesUpperCaseHexInRingOrder) {
  EXPECT_EQ(Text(Make({4, 0, {0x0A, 0xFF}})), "0AFF");
  EXPECT_EQ(Text(Make(kWrapped)), "0102030405");
  EXPECT_EQ(Text(Make({4, 0, {}})), "");
  EXPECT_EQ(Text(nullptr), "Null");
}

TEST_F(BufferTest, CopyIsIndependentWithTheSameRing) {
  Buffer* source = Make(kWrapped);
  ObjectHeader* header = Buffer_Copy(source);
  ASSERT_NE(header, nullptr);
  // Recorded at once, so that TearDown releases the copy even if a later assertion ends the test.
  headers_.push_back(header);
  Buffer* copy = Access_RecordOf<Buffer>(header, BufferClass);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->storage, source->storage);
  EXPECT_EQ(copy->capacity, 8u);
  // The copy keeps the ring's layout; it is not straightened to begin at index 0.
  EXPECT_EQ(copy->start, 6u);
  EXPECT_EQ(Content(copy), kWrapped.held);
  EXPECT_EQ(Buffer_Compare(copy, source), 0);
  // Emptying the source would show in the copy if the two shared a block.
  Buffer_Reset(source);
  EXPECT_EQ(Content(copy), kWrapped.held);
  EXPECT_EQ(Buffer_Copy(nullptr), nullptr);
}

TEST_F(BufferTest, SlotsWorkOnTheRecordAndRefuseOtherClasses) {
  Buffer* buffer = Make(kWrapped);
  ObjectHeader* header = buffer->owner;
  ObjectLock* lock = header->lock;
  // Clean through the header empties the record only: the class name, size and lock must outlast
  // it, since later calls on the header rely on them.
  header->Clean(header);
  EXPECT_EQ(header->className, BufferClass.name);
  EXPECT_EQ(header->size, sizeof(Buffer));
  EXPECT_EQ(header->lock, lock);
  EXPECT_EQ(buffer->capacity, 0u);
  EXPECT_EQ(buffer->count, 0u);

  ObjectHeader* list = List_Create();
  // The buffer's slots are called with a list's header. Each has to check the class first, or it
  // would treat the list's record as a Buffer; a refusal leaves the list and the caller's variable
  // as they were.
  header->Init(list);
  header->Clean(list);
  EXPECT_EQ(header->ToText(list), nullptr);
  EXPECT_EQ(header->Copy(list), nullptr);
  EXPECT_EQ(header->Destroy(&list), ResultWrongClass);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(List_Add(static_cast<List*>(list->instance), nullptr), ResultOk);  // still a working list
  EXPECT_EQ(list->Destroy(&list), ResultOk);
  EXPECT_EQ(list, nullptr);

  ObjectHeader* none = nullptr;
  EXPECT_EQ(header->Destroy(&none), ResultMissing);
  EXPECT_EQ(header->Destroy(nullptr), ResultMissing);
}

TEST_F(BufferTest, DestroyReleasesEverythingAndClearsTheVariable) {
  // Created without Make, since this test destroys the buffer itself and TearDown would do so a
  // second time.
  ObjectHeader* header = Buffer_Create();
  ASSERT_NE(header, nullptr);
  Buffer* buffer = static_cast<Buffer*>(header->instance);
  Buffer_Init(buffer, 16);
  Buffer_Destroy(&buffer);  // the sanitizers see anything left behind
  EXPECT_EQ(buffer, nullptr);
  // The variable is null by now; a repeated destroy and a missing variable must both simply
  // return.
  Buffer_Destroy(&buffer);
  Buffer_Destroy(nullptr);
}

}  // namespace
