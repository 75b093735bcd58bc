// SPDX-License-Identifier: MIT
// LiveHeaders: an insert-only open-addressing table of header addresses. See live_headers.h.
#include "management/live_headers.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

struct Table {
  uint32_t capacity;  // a power of two
  uint32_t used;      // changed by insertions only, which come one at a time
  std::atomic<const ObjectHeader*>* slots;
  Table* replaced;    // the table this one took over from, kept for lookups still reading it
};

constexpr uint32_t kFirstCapacity = 64;

std::atomic<Table*> g_table{nullptr};

// The slot index where a search for the header starts.
uint32_t Home(const ObjectHeader* header, uint32_t capacity) {
  // Headers are at least 8-byte aligned; mix the bits above that before taking the low ones.
  uint64_t key = reinterpret_cast<uintptr_t>(header) >> 3;
  key *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(key >> 32) & (capacity - 1);
}

// A new empty table that takes over from `replaced`, or none when memory runs out.
Table* NewTable(uint32_t capacity, Table* replaced) {
  auto* slots = static_cast<std::atomic<const ObjectHeader*>*>(std::calloc(capacity, sizeof(std::atomic<const ObjectHeader*>)));
  auto* table = static_cast<Table*>(std::calloc(1, sizeof(Table)));
  if (slots == nullptr || table == nullptr) {
    std::free(slots);
    std::free(table);
    return nullptr;
  }
  for (uint32_t i = 0; i < capacity; ++i) new (&slots[i]) std::atomic<const ObjectHeader*>(nullptr);
  table->capacity = capacity;
  table->slots = slots;
  table->replaced = replaced;
  return table;
}

bool Find(const Table* table, const ObjectHeader* header) {
  for (uint32_t i = Home(header, table->capacity), probes = 0; probes < table->capacity;
       i = (i + 1) & (table->capacity - 1), ++probes) {
    const ObjectHeader* held = table->slots[i].load(std::memory_order_acquire);
    if (held == header) return true;
    if (held == nullptr) return false;
  }
  return false;
}

// Into a table with a free slot.
void Put(Table* table, const ObjectHeader* header) {
  for (uint32_t i = Home(header, table->capacity);; i = (i + 1) & (table->capacity - 1)) {
    const ObjectHeader* held = table->slots[i].load(std::memory_order_relaxed);
    if (held == header) return;
    if (held == nullptr) {
      table->slots[i].store(header, std::memory_order_release);
      table->used += 1;
      return;
    }
  }
}

}  // namespace

bool LiveHeaders_Contains(const ObjectHeader* header) {
  const Table* table = g_table.load(std::memory_order_acquire);
  return table != nullptr && header != nullptr && Find(table, header);
}

void LiveHeaders_Insert(const ObjectHeader* header) {
  if (header == nullptr) return;
  Table* table = g_table.load(std::memory_order_relaxed);
  if (table == nullptr || (table->used + 1) * 2 > table->capacity) {
    // A larger copy, published whole; the old table stays for lookups still reading it. When
    // memory runs out the header is not added: the handle check then finds it the slow way.
    Table* larger = NewTable(table != nullptr ? table->capacity * 2 : kFirstCapacity, table);
    if (larger == nullptr) return;
    for (uint32_t i = 0; table != nullptr && i < table->capacity; ++i) {
      if (const ObjectHeader* held = table->slots[i].load(std::memory_order_relaxed)) Put(larger, held);
    }
    g_table.store(larger, std::memory_order_release);
    table = larger;
  }
  Put(table, header);
}

void LiveHeaders_Clear() {
  Table* table = g_table.load(std::memory_order_relaxed);
  if (table == nullptr || table->used == 0) return;
  // Without memory for an empty table none is published: lookups find nothing until the next
  // insertion makes a table, which is what an empty set gives too.
  g_table.store(NewTable(table->capacity, table), std::memory_order_release);
}
