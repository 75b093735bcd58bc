// SPDX-License-Identifier: MIT
/* What a C compiler makes of the public headers: header_c_check.c is compiled as C, the
 * tests that read these results as C++. */
#ifndef MIREL_TESTS_HEADER_C_CHECK_H
#define MIREL_TESTS_HEADER_C_CHECK_H
#include <stddef.h>

#include "mirelusb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes and offsets of the public records as laid out in C. */
typedef struct MirelCLayout {
  size_t node;
  size_t nodeSerialNumber;
  size_t nodeDescription;
  size_t nodeHandle;
  size_t programData;
  size_t comstat;
  size_t dcb;
  size_t timeouts;
} MirelCLayout;
MirelCLayout MirelHeaderCheck_Layout(void);

/* Results of entries called from C through typed function pointers. */
typedef struct MirelCCalls {
  FT_STATUS versionStatus;
  DWORD version;
  FT_STATUS setDtrStatus;
  FT_STATUS clearRegisterStatus;
  int createFileGaveInvalidHandleValue;
} MirelCCalls;
MirelCCalls MirelHeaderCheck_Calls(void);

#ifdef __cplusplus
}
#endif
#endif
