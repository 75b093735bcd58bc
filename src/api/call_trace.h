// SPDX-License-Identifier: MIT
// The trace of the exported calls: one entry per call, written when it returns, at
// kCallTraceLevel (the level the trace has when the environment names a file and no level):
//
//   <time>: thread <id>: FT_Read(ftHandle=0x55d0c2a0, lpBuffer=0x7ffd1b40, dwBytesToRead=14,
//           lpBytesReturned=0x7ffd1b3c -> 14) = FT_OK
//
// Each argument as the host passed it: numbers in decimal (flags and masks in hex), pointers as
// addresses. After a call that succeeded, a pointer to a number or a handle also shows what it
// points to ("-> 14") and a pointer to a text the text, since the call wrote or read them; the
// serial number or description that FT_OpenEx is given is shown whatever the result.
//
// Every export is defined around its body by the generated traced_exports.cpp (made from the
// declarations in ftd2xx.h and mirelusb.h by src/api/traced_exports.cmake): the body keeps its
// definition in its api source under the name MirelApi_<export> (export_names.h, given to
// every api source, renames them), and the export calls it, then CallTrace_Write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ftd2xx.h"

constexpr int32_t kCallTraceLevel = 7;

// How a call's result reads, and whether the call succeeded (so that its pointers were used).
struct CallTraceResult {
  char text[48];
  bool succeeded;
};
CallTraceResult CallTrace_Status(FT_STATUS status);
CallTraceResult CallTrace_Bool(BOOL value);
CallTraceResult CallTrace_Number(DWORD value);
CallTraceResult CallTrace_Handle(FT_HANDLE handle);

// True when a call entry would be written now: one relaxed load while the trace is off.
bool CallTrace_Wanted();

// One entry, composed argument by argument and written whole.
class CallTraceLine {
 public:
  explicit CallTraceLine(const char* exportName);
  void Number(const char* name, long long value, bool hex);
  void Pointer(const char* name, const void* address);
  // The address, then "-> value" when the call succeeded and the address is not null.
  void PointerToNumber(const char* name, const void* address, bool succeeded, long long value, bool hex);
  void PointerToHandle(const char* name, const void* address, bool succeeded, const void* handle);
  void PointerToText(const char* name, const char* address, bool succeeded);
  void Finish(const CallTraceResult& result);

 private:
  void Append(const char* format, ...);
  void Separate(const char* name);
  char text_[768];
  size_t used_ = 0;
  bool first_ = true;
};

// An untyped argument that holds a text when the call's other arguments say so (FT_OpenEx's
// pArg1 with a serial number or a description): shown as the text whatever the result.
struct CallTraceText {
  const void* address;
  bool isText;
};

// One argument, by its type.
template <typename T>
void CallTrace_Argument(CallTraceLine& line, const char* name, T value, bool hex, bool succeeded) {
  if constexpr (std::is_same_v<T, CallTraceText>) {
    line.PointerToText(name, static_cast<const char*>(value.address), value.isText);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    line.Number(name, static_cast<long long>(value), hex);
  } else if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<Pointee, char>) {
      line.PointerToText(name, value, succeeded);
    } else if constexpr (std::is_integral_v<Pointee>) {
      const bool read = succeeded && value != nullptr;
      line.PointerToNumber(name, value, read, read ? static_cast<long long>(*value) : 0, hex);
    } else if constexpr (std::is_pointer_v<Pointee>) {
      const bool read = succeeded && value != nullptr;
      line.PointerToHandle(name, value, read, read ? static_cast<const void*>(*value) : nullptr);
    } else {
      line.Pointer(name, static_cast<const void*>(value));
    }
  } else {
    static_assert(std::is_pointer_v<T>, "an argument the call trace cannot show");
  }
}

// The entry of one call: names[i] names the i-th argument; bit i of hexMask shows it in hex.
template <typename... Arguments>
void CallTrace_Write(const char* exportName, const CallTraceResult& result, const char* const* names,
                     uint32_t hexMask, Arguments... arguments) {
  CallTraceLine line(exportName);
  size_t index = 0;
  ((CallTrace_Argument(line, names[index], arguments, ((hexMask >> index) & 1u) != 0, result.succeeded), ++index),
   ...);
  (void)names;
  (void)hexMask;
  (void)index;
  line.Finish(result);
}
