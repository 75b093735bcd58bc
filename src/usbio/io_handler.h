// SPDX-License-Identifier: MIT
// IOHandler: the stream handler of one bound pipe. A writer takes the caller's Buffer through a
// queue (or straight from the caller's bytes) and writes them to the OUT pipe; a reader reads one
// transfer at a time from the IN pipe, drops the device's two status bytes at the front of every
// USB packet in it, hands the data bytes out on request and keeps what was not asked for as a
// packet Buffer in its queue. Every operation but Create, New,
// Destroy and Compare holds the handler's lock for its whole run, blocking transfer included.
//
// Lifetime. A handler lives in a device's reader or writer list, which destroys it (Close of the
// device, or the tear-down after an unplug) possibly while another thread is inside a transfer
// on it. Users therefore hold a reference: IOHandler_AcquireFirst takes one under the list's
// lock, IOHandler_Release gives it back. Destroy marks the handler closing, cancels the transfer
// under way without waiting for the lock, then cleans it under the lock (closing the pipe); the
// memory goes when the last reference does. A closing handler starts no pipe transfer.
#pragma once
#include <atomic>
#include <cstdint>
#include "runtime/class_support.h"
#include "seam/types.h"

struct Buffer;
struct List;
struct SysEvent;

struct IOHandler {
  ObjectHeader* owner;                 // the header that wraps this record
  std::atomic<SysHandle> pipeHandle;   // the bound pipe; none when closed. Read unlocked by Destroy
  // Exactly transferSize bytes, for every read.
  uint8_t* transferBuffer GUARDED_BY(owner->lock);
  // Queued Buffer headers, ListModeQueue (append, equal ones allowed).
  List* queue GUARDED_BY(owner->lock);
  uint32_t initialised GUARDED_BY(owner->lock);  // 1 after a complete Init, 0 after Clean
  std::atomic<uint32_t> transferSize;  // bytes per transfer; read unlocked by a write's size check
  // The pipe's maximum packet size; 0: a transfer is one packet.
  uint32_t packetSize GUARDED_BY(owner->lock);
  char* name GUARDED_BY(owner->lock);  // own copy of the name given at Init, or none
  std::atomic<uint32_t> busy;          // 1 while a pipe transfer is under way
  SysEvent* idle;                      // set when a transfer ends once Destroy has begun
  // Bytes sent by the last write (all rounds of WriteAll).
  uint32_t lastCount GUARDED_BY(owner->lock);
  std::atomic<uint32_t> references;    // the owning list's one, plus one per acquired user
  std::atomic<uint32_t> closing;       // 1 once Destroy has begun
};

// The class "IOHandler".
extern const ClassDefinition IOHandlerClass;

// A new empty handler (zeroed, one reference: its owner's), or none.
ObjectHeader* IOHandler_Create();
// IOHandler_Create, then IOHandler_Init; the header, or none when it could not be created.
ObjectHeader* IOHandler_New(SysHandle pipe, uint32_t transferSize, const char* name);
// Under the lock: Clean, then takes the pipe handle (SYS_INVALID_HANDLE counts as none), a copy
// of the name and a zeroed transfer buffer of transferSize bytes, and readies the queue.
// ResultOk, or ResultMissing for none. When memory runs out: ResultNoMemory, and the handler
// keeps the pipe (closed by Clean) but has transfer size 0 and no transfer buffer, so that every
// transfer on it fails cleanly with its own result (reads ResultNoBytes, writes
// ResultShortWrite) and never reaches the driver.
Result IOHandler_Init(IOHandler* handler, SysHandle pipe, uint32_t transferSize, const char* name);
// Under the lock: the pipe's maximum packet size, the boundary at which each IN packet of a
// transfer begins with its own status bytes (in_transfer.h). 0 (the default, also for sizes of 2
// or less): a transfer is one packet. Init keeps it. ResultMissing for none.
Result IOHandler_PacketSizeSet(IOHandler* handler, uint32_t packetSize);
// Under the lock: cancels the I/O pending on the pipe and closes it. ResultOk; ResultMissing for
// none or no pipe.
Result IOHandler_Close(IOHandler* handler);
// Under the lock: Close, then the name wiped and freed, the transfer buffer wiped and freed,
// transfer size 0, the queue emptied (destroying its packets), initialised 0.
void IOHandler_Clean(IOHandler* handler);
// The Destroy operation (see Lifetime above). ResultMissing for none, ResultWrongClass for a
// header of another class, else ResultOk and the variable cleared.
Result IOHandler_Destroy(ObjectHeader** header);
// The header-level steps on the headers and on the records' owners, then the pipe handles as
// unsigned numbers: -1, 0 or 1.
int32_t IOHandler_Compare(ObjectHeader* a, ObjectHeader* b);

// Queues the caller's buffer and writes everything queued. ResultMissing for none or an empty
// buffer (nothing changes); otherwise lastCount starts at 0 and the result is that of the add or
// of WriteAll.
// The buffer stays the caller's.
Result IOHandler_WriteBuffer(Buffer* buffer, IOHandler* handler);
// Takes the first queued buffer off the queue and writes all its bytes, in as many pipe writes as
// the pipe needs, each from the first byte not yet sent. ResultShortWrite (lastCount tells how
// many went out) when not every byte was sent: a buffer larger than transferSize sends nothing;
// also ResultShortWrite when the queue holds no Buffer with bytes. The buffer itself is left to
// its owner.
Result IOHandler_WriteOnce(IOHandler* handler);
// Writes the caller's bytes straight from its memory, like WriteOnce writes a queued buffer
// (nothing is queued or copied). ResultMissing for none, no bytes or a count of 0; else as
// WriteOnce.
Result IOHandler_WriteBytes(IOHandler* handler, const void* bytes, uint32_t count);
// Writes queued buffers until the queue is empty or one fails; lastCount = the bytes of all rounds.
Result IOHandler_WriteAll(IOHandler* handler);
// One transfer from the pipe into the queue: its data bytes, without the two status bytes at the
// front of each of its packets, as one packet Buffer. ResultNoBytes for no bytes (a failed read,
// a closing handler), ResultOk for a transfer of status bytes only (nothing queued) or for a
// queued packet, ResultNoMemory when no packet buffer can be made, ResultMissing while busy.
Result IOHandler_Read(IOHandler* handler);
// One transfer from the pipe straight into the caller's bytes, status bytes included (the
// background reader of the full D2XX profile decodes them itself, with in_transfer.h), waiting at
// most waitMs (0: as long as the driver's request timeout lets it): *got receives the count, at
// most size. ResultNoBytes for no bytes (a failed read, a closing handler, no pipe),
// ResultMissing for a missing argument or while busy. Holds the lock and marks the handler busy
// for the read, as IOHandler_Read does.
Result IOHandler_ReadInto(IOHandler* handler, uint8_t* bytes, uint32_t size, uint32_t waitMs, uint32_t* got);
// Moves up to `wanted` received bytes into the destination: queued packets first, then, when
// they leave room, one pipe read whose data goes straight into the destination; only what does
// not fit is queued. A packet taken in part goes back to the head of the queue with its rest.
// The pipe read waits at most waitMs (0: as long as the driver's request timeout lets it); one
// that ends on waitMs brings nothing and is no failure, as a transfer of status bytes alone.
// ResultMissing for none; otherwise the first failing step's result.
Result IOHandler_ReadToBuffer(IOHandler* handler, Buffer* destination, uint32_t wanted, uint32_t waitMs = 0);

// ---- Lifetime and plain reads ----------------------------------------------------------------
// The record behind a header of this class, or none.
IOHandler* IOHandler_FromHeader(ObjectHeader* header);
// Under the list's lock: the handler of the list's first element with a reference added, or none
// (no list, an empty list, another class). Hand it back with IOHandler_Release.
IOHandler* IOHandler_AcquireFirst(List* list);
// Empties a reader or writer list, destroying every handler in it (List_RemoveAll with
// destruction, then List_Clean). None is ignored.
void IOHandler_DestroyAll(List* list);
// Begins the destruction of every handler in the list without waiting: each refuses new
// transfers from now on and its transfer under way is cancelled, so that it ends while the caller
// goes on (IOHandler_DestroyAll still waits for it). None is ignored.
void IOHandler_BeginCloseAll(List* list);
// Adds a reference for a user that reached the handler through one it already holds (give it back
// with IOHandler_Release). None is ignored.
void IOHandler_Retain(IOHandler* handler);
// Gives back one reference; the last one frees a destroyed handler. None is ignored.
void IOHandler_Release(IOHandler* handler);
// Cancels the transfer under way on the pipe, without the lock (the transfer holds it); the
// handler stays open and a transfer that reaches the driver after this waits as usual. None and
// a closed pipe are ignored.
void IOHandler_CancelTransfer(IOHandler* handler);
// Whether Destroy has begun; false for none.
bool IOHandler_IsClosing(const IOHandler* handler);
// The transfer size, without the lock, so that a write too large for it is refused at once
// even while another transfer holds the handler; 0 for none.
uint32_t IOHandler_TransferSizeGet(const IOHandler* handler);
// Under the lock: lastCount; 0 for none.
uint32_t IOHandler_LastCountGet(IOHandler* handler);
