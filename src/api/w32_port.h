// SPDX-License-Identifier: MIT
// The port of the Win32-style calls (FT_W32_*): what the Windows serial API keeps for an open
// handle beside the device's own settings, and the operations it runs, synchronous or
// overlapped. Each device record owns one port for its whole life (USBDeviceInformation_HostPort*),
// made at the first Win32-style call on it.
//
// What it keeps: whether FT_W32_CreateFile opened the device (and with FILE_FLAG_OVERLAPPED), the
// last error of the handle's Win32-style calls, the timeouts (FTTIMEOUTS), and the part of the
// line state that the device's configuration record does not hold (W32Line: DTR and RTS, the
// event and error characters, abort on error and the fields kept as set).
//
// Operations: a read of the receive buffer (with the timeouts' deadline), a write, and a wait for
// the comm events. Run on the caller's thread (synchronous calls) or started overlapped: an
// overlapped operation is queued in its lane (one lane, with a thread of its own, per kind, so that
// the reads, the writes and the waits of a handle each complete in the order they were started)
// and completes later: the OVERLAPPED's Internal holds 0x103 (pending) until the end, then the
// operation's error code, InternalHigh the bytes it moved, and its hEvent (when not null) is
// signalled. Overlapped operations that nothing would make wait (a read that returns at once, a
// wait whose events are there) complete before the call returns.
//
// The OVERLAPPED and the host's buffers must stay valid until the operation ended; once
// W32Port_Result has given an operation's end, or W32Port_Close has returned, the library does
// not touch them, nor the event, again.
//
// Threads: any. The port's lock guards everything it keeps; it is never held while an operation
// runs, nor while the host's event is signalled.
#pragma once
#include <cstdint>
#include "api/w32_comm_state.h"
#include "ftd2xx.h"

struct USBDeviceInformation;
struct W32Port;

// The device's port, made at the first call; none when memory runs out.
W32Port* W32Port_Obtain(USBDeviceInformation* record);

// FT_W32_CreateFile: the handle is opened (overlapped or not), with no error, timeouts all 0
// (reads wait for their count, writes for their bytes) and the line's DTR and RTS raised, the
// characters 0.
void W32Port_Open(W32Port* port, bool overlapped);
// Opened by FT_W32_CreateFile and not closed since.
bool W32Port_IsOpened(W32Port* port);
bool W32Port_IsOverlapped(W32Port* port);
// FT_W32_CloseHandle: ends every operation under way (ERROR_OPERATION_ABORTED), waits until each
// has ended and the lanes' threads are gone, and takes the open mark away. The caller closes the
// device afterwards.
void W32Port_Close(W32Port* port, USBDeviceInformation* record);

void W32Port_ErrorSet(W32Port* port, DWORD error);
DWORD W32Port_ErrorGet(W32Port* port);
FTTIMEOUTS W32Port_TimeoutsGet(W32Port* port);
void W32Port_TimeoutsSet(W32Port* port, const FTTIMEOUTS& timeouts);
// The line's part kept here (the rest of the W32Line is the configuration record's).
W32Line W32Port_LineGet(W32Port* port);
void W32Port_LineSet(W32Port* port, const W32Line& line);
// DTR or RTS driven by another call.
void W32Port_DtrSet(W32Port* port, bool on);
void W32Port_RtsSet(W32Port* port, bool on);

enum class W32OperationKind { Read, Write, Wait };
// Bits of the kinds that W32Port_End ends.
enum : uint32_t { W32EndReads = 1, W32EndWrites = 2, W32EndWaits = 4, W32EndAll = 7 };

struct W32Operation {
  W32OperationKind kind;
  void* buffer;    // read, write: the host's bytes
  uint32_t count;  // read, write: their number
  PULONG events;   // wait: receives the events at the end
};

// Runs the operation on the calling thread: its error code (ERROR_SUCCESS when it did its work)
// and *transferred, the bytes it moved.
DWORD W32Port_Run(W32Port* port, USBDeviceInformation* record, const W32Operation& operation,
                  uint32_t* transferred);
// Starts it overlapped on `overlapped`: ERROR_IO_PENDING when it was queued; otherwise it ended
// before the call returns (its error code, *transferred).
DWORD W32Port_Start(W32Port* port, USBDeviceInformation* record, const W32Operation& operation,
                    LPOVERLAPPED overlapped, uint32_t* transferred);
// FT_W32_GetOverlappedResult: the end of the operation of `overlapped` (its error code and
// *transferred), waiting for it when `wait`; ERROR_IO_INCOMPLETE when it has not ended and
// `wait` is false; ERROR_INVALID_PARAMETER for an OVERLAPPED that no operation of this port has.
DWORD W32Port_Result(W32Port* port, LPOVERLAPPED overlapped, bool wait, uint32_t* transferred);
// Ends the operations of these kinds that are under way or queued (ERROR_OPERATION_ABORTED,
// with the bytes a read or a write moved), without waiting for them; synchronous reads, writes
// and waits on the device end as well.
void W32Port_End(W32Port* port, USBDeviceInformation* record, uint32_t kinds);
// The bytes of the overlapped writes that have not ended.
uint32_t W32Port_PendingWriteBytes(W32Port* port);
