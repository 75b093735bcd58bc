// SPDX-License-Identifier: MIT
// Buffer: a ring of bytes with a fixed capacity. It carries every block of data between the host
// and the device. The stored bytes, oldest first ("ring order"), are
// storage[(start + i) mod capacity] for i = 0 .. count - 1; every modulo uses capacity, or 1
// where the capacity is 0.
#pragma once
#include <cstdint>
#include "runtime/class_support.h"

struct Buffer {
  ObjectHeader* owner;   // the header that wraps this record
  uint8_t* storage;      // owned; none until Buffer_Init
  uint32_t capacity;     // bytes the ring can hold
  uint32_t storageSize;  // bytes allocated for storage; at least capacity while storage exists
  uint32_t start;        // index of the oldest stored byte
  uint32_t count;        // bytes stored; never above capacity
};

// The class "Buffer"; Access_RecordOf<Buffer>(header, BufferClass) gives the record of a header.
extern const ClassDefinition BufferClass;

// A new empty buffer (no storage, capacity 0), or none when memory runs out.
ObjectHeader* Buffer_Create();
// Under the lock: Buffer_Clean, then the new capacity. Storage smaller than it is released and
// zeroed storage of exactly the capacity allocated; larger storage is kept. ResultOk even when
// the allocation fails (the buffer then has no storage and every Buffer_Add gives
// ResultCopyFailed); ResultMissing for none.
Result Buffer_Init(Buffer* buffer, uint32_t capacity);
// Under the lock: Buffer_Reset, then capacity 0. The storage stays for a later Buffer_Init.
void Buffer_Clean(Buffer* buffer);
// Under the lock: empty, start 0, all storage zeroed. ResultOk, or ResultMissing for none.
Result Buffer_Reset(Buffer* buffer);
// Appends length bytes at the end of the ring, all or nothing. ResultMissing for none, absent
// bytes or a length of 0; ResultNoMemory when they do not fit; ResultCopyFailed when the buffer
// has no storage.
Result Buffer_Add(Buffer* buffer, const void* bytes, uint32_t length);
// Copies every stored byte, in ring order, into *block without consuming them. *block is none or
// memory of *length bytes from the library's allocator (std::calloc): it is reused when *length
// is at least count, otherwise released and replaced by a new block of count bytes. An empty
// buffer allocates nothing. On return *length is the number of bytes delivered.
// ResultOk; ResultMissing for a missing argument; ResultNoMemory when the allocation fails
// (*block none); ResultCopyFailed when the copy fails.
Result Buffer_Get(Buffer* buffer, uint8_t** block, uint32_t* length);
// count and capacity - count; 0 for none. Plain field reads without the lock.
uint32_t Buffer_CountGet(const Buffer* buffer);
uint32_t Buffer_FreeGet(const Buffer* buffer);
// Appends a copy of the source's bytes in ring order, all or nothing; the source is neither
// locked nor changed. ResultNoMemory when they do not fit, otherwise the result of the first
// append that fails (an empty source gives ResultMissing), ResultMissing for none, else ResultOk.
Result Buffer_AddBuffer(Buffer* buffer, const Buffer* source);
// Moves bytes from the front of the source's ring to the end of this buffer, consuming them.
// ResultNoRoom (nothing moved) when this buffer has less free space than length. At most the source's
// count is moved, whatever length asks for. The source is advanced by each run appended, even
// by a run whose append failed; the first failing append's result is returned. No lock is taken.
Result Buffer_MoveFrom(Buffer* buffer, Buffer* source, uint32_t length);
// A new independent buffer with the same capacity, storage bytes, start and count; none for an
// absent buffer or when memory runs out.
ObjectHeader* Buffer_Copy(Buffer* buffer);
// Header-level checks on the owners, then the smaller count is smaller, then the first
// differing byte in ring order (unsigned). -1, 0 or 1 after the header checks.
int32_t Buffer_Compare(Buffer* a, Buffer* b);
// New text: two upper-case hexadecimal digits per stored byte in ring order; "Null" for none;
// none when memory runs out. The caller releases it with Definitions_FreeText.
char* Buffer_ToText(Buffer* buffer);
// Buffer_Clean, releases the storage, the record, the lock and the header; clears *buffer.
void Buffer_Destroy(Buffer** buffer);
