// SPDX-License-Identifier: MIT
// Every entry of the export set as the public headers declare it, so that tests can call an
// entry through its real declaration and compare its parameter count with exports.txt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "mirelusb.h"

// The number of parameters of a declaration. Every D2XX parameter takes one 32-bit argument
// slot on 32-bit Windows, so this is the argument count of exports.txt.
template <class R, class... A>
constexpr size_t ParameterCount(R(WINAPI*)(A...)) {
  return sizeof...(A);
}

// A dummy argument: every pointer parameter gets `target`, every number `number`.
template <class T>
T DummyArgument(void* target, unsigned number) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<T>(target);
  else
    return static_cast<T>(number);
}

// Calls an entry with dummy arguments and widens its result (a status, a BOOL or a handle).
template <class R, class... A>
uint64_t CallEntry(R(WINAPI* entry)(A...), [[maybe_unused]] void* target,
                   [[maybe_unused]] unsigned number) {
  const R result = entry(DummyArgument<A>(target, number)...);
  if constexpr (std::is_pointer_v<R>)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(result));
  else
    return static_cast<uint64_t>(result);
}

template <auto Entry>
uint64_t CallWithDummies(void* target, unsigned number) {
  return CallEntry(Entry, target, number);
}

struct FixedResultEntry {
  const char* name;
  size_t parameterCount;
  uint64_t expected;
  uint64_t (*call)(void* target, unsigned number);
};

struct DeclaredEntry {
  const char* name;
  size_t parameterCount;
};

// The 71 entries that answer a fixed value.
const std::vector<FixedResultEntry>& FixedResultEntries();
// The entries that do work: the twelve D2XX ones and the library's three of its own.
const std::vector<DeclaredEntry>& WorkingEntries();
