// SPDX-License-Identifier: MIT
// Buffer: the ring of bytes. See buffer.h for the contract of each operation.
#include "containers/buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char kRevision[] = "buffer.cpp 1.6.3";

// The divisor of every ring index: the capacity, or 1 for a buffer without capacity.
uint32_t Modulus(const Buffer* buffer) { return buffer->capacity != 0 ? buffer->capacity : 1; }

uint32_t RingIndex(const Buffer* buffer, uint32_t position) {
  return static_cast<uint32_t>((uint64_t{buffer->start} + position) % Modulus(buffer));
}

// The storage from an index on; none where there is no storage at that index.
const uint8_t* StorageAt(const Buffer* buffer, uint32_t index) {
  if (buffer->storage == nullptr || index >= buffer->storageSize) return nullptr;
  return buffer->storage + index;
}

// Copies the first `length` bytes in ring order (length at most count) to `destination`, in at
// most two runs. False when the buffer has no storage to copy from.
bool CopyRingOut(const Buffer* buffer, uint8_t* destination, uint32_t length) {
  if (length == 0) return true;
  if (buffer->storage == nullptr) return false;
  const uint32_t first = RingIndex(buffer, 0);
  const uint32_t untilEnd = Modulus(buffer) - first;
  const uint32_t firstRun = length < untilEnd ? length : untilEnd;
  std::memcpy(destination, buffer->storage + first, firstRun);
  std::memcpy(destination + firstRun, buffer->storage, length - firstRun);
  return true;
}

// Copies one piece into the storage; false (nothing counted) when there is no storage.
bool CopyIn(Buffer* buffer, uint32_t index, const uint8_t* bytes, uint32_t length) {
  if (buffer->storage == nullptr) return false;
  std::memcpy(buffer->storage + index, bytes, length);
  buffer->count += length;
  return true;
}

void InitEmpty(Buffer* buffer) { Buffer_Init(buffer, 0); }

}  // namespace

const ClassDefinition BufferClass = {
    "Buffer", kRevision, sizeof(Buffer),
    Buffer_Create, SlotClean<Buffer, BufferClass, Buffer_Clean>,
    SlotDestroy<Buffer, BufferClass, Buffer_Destroy>, SlotText<Buffer, BufferClass, Buffer_ToText>,
    SlotClean<Buffer, BufferClass, InitEmpty>, SlotCompare<Buffer, Buffer_Compare>,
    SlotCopy<Buffer, BufferClass, Buffer_Copy>, SlotNoText};

ObjectHeader* Buffer_Create() { return Access_CreateInstance(&BufferClass); }

Result Buffer_Init(Buffer* buffer, uint32_t capacity) {
  if (buffer == nullptr) return ResultMissing;
  ACCESS_GUARD(buffer);
  Buffer_Clean(buffer);
  buffer->capacity = capacity;
  if (buffer->storage != nullptr && buffer->storageSize < capacity) {
    std::free(buffer->storage);  // already zeroed by Buffer_Clean
    buffer->storage = nullptr;
    buffer->storageSize = 0;
  }
  // A capacity of 0 needs no storage; a zero-size allocation is not asked for.
  if (buffer->storage == nullptr && capacity != 0) {
    buffer->storage = static_cast<uint8_t*>(std::calloc(capacity, 1));
    buffer->storageSize = buffer->storage != nullptr ? capacity : 0;
  }
  return ResultOk;
}

void Buffer_Clean(Buffer* buffer) {
  if (buffer == nullptr) return;
  ACCESS_GUARD(buffer);
  Buffer_Reset(buffer);
  buffer->capacity = 0;
}

Result Buffer_Reset(Buffer* buffer) {
  if (buffer == nullptr) return ResultMissing;
  ACCESS_GUARD(buffer);
  buffer->start = 0;
  buffer->count = 0;
  if (buffer->storage != nullptr) std::memset(buffer->storage, 0, buffer->storageSize);
  return ResultOk;
}

Result Buffer_Add(Buffer* buffer, const void* bytes, uint32_t length) {
  if (buffer == nullptr || bytes == nullptr || length == 0) return ResultMissing;
  ACCESS_GUARD(buffer);
  if (uint64_t{buffer->count} + length > buffer->capacity) return ResultNoMemory;
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  const uint32_t write = RingIndex(buffer, buffer->count);
  const uint32_t untilEnd = buffer->capacity - write;
  const uint32_t first = length < untilEnd ? length : untilEnd;
  bool copied = CopyIn(buffer, write, source, first);
  if (first < length) copied = CopyIn(buffer, 0, source + first, length - first) && copied;
  return copied ? ResultOk : ResultCopyFailed;
}

Result Buffer_Get(Buffer* buffer, uint8_t** block, uint32_t* length) {
  if (buffer == nullptr || block == nullptr || length == nullptr) return ResultMissing;
  const uint32_t count = buffer->count;
  bool allocated = false;
  if (count != 0 && (*block == nullptr || *length < count)) {
    std::free(*block);
    *block = static_cast<uint8_t*>(std::calloc(count, 1));
    if (*block == nullptr) return ResultNoMemory;
    allocated = true;
  }
  *length = count;
  if (count != 0) std::memset(*block, 0, count);
  bool copied;
  {
    ACCESS_GUARD(buffer);
    // The block was sized before the lock; never copy more than it holds.
    if (buffer->count < *length) *length = buffer->count;
    copied = CopyRingOut(buffer, *block, *length);
  }
  if (copied) return ResultOk;
  *length = 0;
  if (allocated) {
    std::free(*block);
    *block = nullptr;
  }
  return ResultCopyFailed;
}

uint32_t Buffer_CountGet(const Buffer* buffer) { return buffer != nullptr ? buffer->count : 0; }

uint32_t Buffer_FreeGet(const Buffer* buffer) {
  return buffer != nullptr ? buffer->capacity - buffer->count : 0;
}

Result Buffer_AddBuffer(Buffer* buffer, const Buffer* source) {
  if (source == nullptr) return ResultMissing;
  // Taken before appending, so that a buffer appended to itself copies what it held.
  const uint32_t start = RingIndex(source, 0);
  const uint32_t count = source->count;
  const uint32_t capacity = source->capacity;
  // All or nothing, as a single append: a second run that does not fit must not leave the first.
  if (buffer != nullptr && count > Buffer_FreeGet(buffer)) return ResultNoMemory;
  if (uint64_t{start} + count <= capacity) return Buffer_Add(buffer, StorageAt(source, start), count);
  const uint32_t firstRun = capacity - start;
  const Result result = Buffer_Add(buffer, StorageAt(source, start), firstRun);
  if (result != ResultOk) return result;
  return Buffer_Add(buffer, StorageAt(source, 0), count - firstRun);
}

Result Buffer_MoveFrom(Buffer* buffer, Buffer* source, uint32_t length) {
  if (buffer == nullptr || source == nullptr) return ResultMissing;
  if (Buffer_FreeGet(buffer) < length) return ResultNoRoom;
  if (length > source->count) length = source->count;
  const uint32_t capacity = source->capacity;
  source->start = RingIndex(source, 0);
  if (uint64_t{source->start} + length <= capacity) {
    const Result result = Buffer_Add(buffer, StorageAt(source, source->start), length);
    source->start += length;
    source->count -= length;
    if (source->start >= capacity) source->start = 0;
    return result;
  }
  const uint32_t firstRun = capacity - source->start;
  Result result = Buffer_Add(buffer, StorageAt(source, source->start), firstRun);
  source->count -= firstRun;
  source->start = 0;
  if (result != ResultOk) return result;
  result = Buffer_Add(buffer, StorageAt(source, 0), length - firstRun);
  source->count -= length - firstRun;
  source->start = length - firstRun;
  return result;
}

ObjectHeader* Buffer_Copy(Buffer* buffer) {
  if (buffer == nullptr) return nullptr;
  ObjectHeader* header = Buffer_Create();
  Buffer* copy = Access_RecordOf<Buffer>(header, BufferClass);
  if (copy == nullptr) return nullptr;
  bool copied;
  {
    // The source's capacity is read under its lock too, so that the copy matches the storage.
    ACCESS_GUARD(buffer);
    Buffer_Init(copy, buffer->capacity);
    copied = buffer->capacity == 0 ||
             (copy->storage != nullptr && buffer->storage != nullptr);
    if (copied) {
      if (buffer->capacity != 0) std::memcpy(copy->storage, buffer->storage, buffer->capacity);
      copy->start = buffer->start;
      copy->count = buffer->count;
    }
  }
  if (copied) return header;
  Buffer_Destroy(&copy);
  return nullptr;
}

int32_t Buffer_Compare(Buffer* a, Buffer* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  if (a->count != b->count) return a->count < b->count ? -1 : 1;
  if (a->storage == nullptr || b->storage == nullptr) return 0;  // both empty
  for (uint32_t i = 0; i < a->count; ++i) {
    const uint8_t x = a->storage[RingIndex(a, i)];
    const uint8_t y = b->storage[RingIndex(b, i)];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

char* Buffer_ToText(Buffer* buffer) {
  static const char kNull[] = "Null";
  static const char kDigits[] = "0123456789ABCDEF";
  const uint64_t length = buffer != nullptr ? uint64_t{2} * buffer->count : sizeof kNull - 1;
  if (length >= SIZE_MAX) return nullptr;  // only reachable where size_t has 32 bits
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
  if (text == nullptr) return nullptr;
  if (buffer == nullptr) {
    std::memcpy(text, kNull, sizeof kNull);
    return text;
  }
  if (buffer->storage == nullptr) return text;  // nothing stored
  for (uint32_t i = 0; i < buffer->count; ++i) {
    const uint8_t byte = buffer->storage[RingIndex(buffer, i)];
    text[2 * i] = kDigits[byte >> 4];
    text[2 * i + 1] = kDigits[byte & 0x0F];
  }
  return text;
}

void Buffer_Destroy(Buffer** buffer) {
  Access_DestroyRecord(buffer, Buffer_Clean, [](Buffer* record) {
    std::free(record->storage);
    record->storage = nullptr;
    record->storageSize = 0;
  });
}
