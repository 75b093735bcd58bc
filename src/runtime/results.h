// SPDX-License-Identifier: MIT
// The internal result codes that every internal operation returns (ResultOk is success). Only the
// exports turn them into D2XX statuses.
#pragma once
#include <cstdint>

typedef uint32_t Result;

enum : Result {
  ResultOk = 0,
  ResultWrongClass = 1,     // not an object of the expected kind
  ResultMissing = 2,        // a missing argument, record, object, list, handle or method; a step that does not apply
  ResultNoRoom = 3,         // the destination has less free space than the bytes to move
  ResultNoMemory = 4,       // an allocation failed, the bytes do not fit, or nothing to push
  ResultCopyFailed = 5,     // a memory or text copy failed
  ResultBadPath = 6,        // a device path without the prefix or with fewer than four parts
  ResultShortWrite = 7,     // a pipe write did not send every byte
  ResultNoBytes = 8,        // a pipe read brought no bytes
  ResultRefused = 10,       // an operation refused or failed
  ResultDriverFailed = 11,  // a driver request failed, or a pipe could not be bound
  ResultNotSetUp = 13,      // device handling is not set up; a new state that names no DeviceState step
  ResultAlreadyListed = 15, // the object is already in the list
};
