// SPDX-License-Identifier: MIT
// The internal result codes that every internal operation returns (ResultOk is success). Only the
// exports turn them into D2XX statuses.
#pragma once
#include <cstdint>

typedef uint32_t Result;

// Every code: X(name, value), with its meaning. The one list of the codes: the enumeration below
// is made from it, and the status mapping's test holds every code in it to a row of its own
// (api/status_mapping.cpp), so that no new code reads as FT_OK unseen.
#define MIREL_RESULT_CODES(X)                                                                      \
  X(ResultOk, 0)             /* success */                                                         \
  X(ResultWrongClass, 1)     /* not an object of the expected kind */                              \
  X(ResultMissing, 2)        /* a missing argument, record, object, list, handle or method; a step \
                                that does not apply */                                             \
  X(ResultNoRoom, 3)         /* the destination has less free space than the bytes to move */      \
  X(ResultNoMemory, 4)       /* an allocation failed, the bytes do not fit, or nothing to push */  \
  X(ResultCopyFailed, 5)     /* a memory or text copy failed */                                    \
  X(ResultBadPath, 6)        /* a device path without the prefix or with fewer than four parts */  \
  X(ResultShortWrite, 7)     /* a pipe write did not send every byte */                            \
  X(ResultNoBytes, 8)        /* a pipe read brought no bytes */                                    \
  X(ResultRefused, 10)       /* an operation refused or failed */                                  \
  X(ResultDriverFailed, 11)  /* a driver request failed, or a pipe could not be bound */           \
  X(ResultNotSetUp, 13)      /* device handling is not set up; a new state that names no           \
                                DeviceState step */                                                \
  X(ResultAlreadyListed, 15) /* the object is already in the list */

enum : Result {
#define MIREL_RESULT_ENUMERATOR(name, value) name = value,
  MIREL_RESULT_CODES(MIREL_RESULT_ENUMERATOR)
#undef MIREL_RESULT_ENUMERATOR
};
