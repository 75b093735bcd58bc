// SPDX-License-Identifier: MIT
#include "stdcall_probe.h"

// The push, the call and the comparison of ESP are one piece of assembly, so that the compiler
// can neither repair nor hide a stack that the entry left unbalanced. A __stdcall entry pops its
// own arguments: one that declares more or fewer than were pushed leaves ESP off by the
// difference. ESP is put back afterwards in every case, so the test goes on to report it.
StdcallOutcome CallStdcall(const void* entry, const uint32_t* arguments, uint32_t count) {
  uint32_t result;
  int32_t delta;
  uint32_t remaining = count;
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"          // ESP of this function, restored at the end
      "leal (,%%ecx,4), %%eax\n\t"     // bytes of arguments
      "subl %%eax, %%esp\n\t"
      "andl $-16, %%esp\n\t"           // the entry starts on a 16-byte aligned stack
      "addl %%eax, %%esp\n\t"
      "movl %%esp, %%esi\n\t"          // where ESP must be after a balanced return
      "jecxz 2f\n"
      "1:\n\t"
      "pushl -4(%[args],%%ecx,4)\n\t"  // the last argument first
      "loop 1b\n"
      "2:\n\t"
      "call *%[entry]\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%esi, %%edx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=&a"(result), "=d"(delta), "+c"(remaining)
      : [entry] "r"(entry), [args] "r"(arguments)
      : "esi", "edi", "memory", "cc");
  return {result, delta};
}
