// SPDX-License-Identifier: MIT
// The watch over the full profile's pipe writes: a write takes as long as the host allows, not
// as long as the driver's request timeout, and can be ended from another thread. Every such
// write registers while it runs (WriteWatch_Begin ... WriteWatch_Finish); one thread of the
// library, started at the first write with a time limit (or the first WriteWatch_EndWrites),
// cancels the pipe of a write whose limit passed or whose end was asked for, and cancels again
// until that write has finished, since a cancel reaches only a transfer that is in the driver.
// The bytes that went out before the cancel stay counted (the driver reports them).
//
// A write without a limit costs a lock and an unlock; one with a limit wakes the thread only when
// its limit ends before every limit the thread already waits for.
#pragma once
#include <cstdint>

struct IOHandler;
struct USBDeviceInformation;

// Why a registered write must stop.
enum class WriteStop { None, TimeLimit, Ended };

// One write under way, on the writing thread's stack; the watch's until WriteWatch_Finish.
struct WriteWatchEntry {
  USBDeviceInformation* device;
  IOHandler* writer;  // the caller holds a reference until WriteWatch_Finish
  uint32_t startMs;
  uint32_t limitMs;   // kNoTimeLimit: none
  WriteStop stop;
  WriteWatchEntry* next;
};

// Registers the write; limitMs counts from now (kNoTimeLimit: none). With an end mark (of
// WriteWatch_EndMark, taken when the write was asked for) the write is ended at once when an
// WriteWatch_EndWrites of its device came since: an end that came between the asking and this
// registration, which it could not reach.
void WriteWatch_Begin(WriteWatchEntry* entry, USBDeviceInformation* device, IOHandler* writer, uint32_t limitMs,
                      const uint32_t* endMark = nullptr);
// Whether the write must stop before its next transfer (its limit passed, or it was ended).
WriteStop WriteWatch_Stop(WriteWatchEntry* entry);
// Unregisters the write; after it returns the watch no longer touches its pipe. Why it stopped.
WriteStop WriteWatch_Finish(WriteWatchEntry* entry);
// Ends every write under way on the device: each returns with the bytes that went out.
void WriteWatch_EndWrites(USBDeviceInformation* device);
// How many WriteWatch_EndWrites the device has had (a mark for WriteWatch_Begin).
uint32_t WriteWatch_EndMark(USBDeviceInformation* device);
