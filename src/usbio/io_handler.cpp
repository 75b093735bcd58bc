// SPDX-License-Identifier: MIT
// IOHandler: the pipe stream handler. See io_handler.h for the contract of each operation.
#include "usbio/io_handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "containers/buffer.h"
#include "containers/list.h"
#include "runtime/diagnostics_settings.h"
#include "runtime/hand_over.h"
#include "runtime/text_support.h"
#include "seam/driver_port.h"
#include "seam/kernel.h"
#include "usbio/driver_control.h"
#include "usbio/in_transfer.h"

namespace {

const char kRevision[] = "io_handler.cpp 1.6.3";

void FreeTransferBuffer(IOHandler* handler) REQUIRES(handler->owner->lock) {
  Definitions_ReleaseZeroed(handler->transferBuffer, handler->transferSize);
  handler->transferBuffer = nullptr;
  handler->transferSize = 0;
}

// Whether a transfer may go to the driver: the handler is not closing and has its buffer.
bool CanTransfer(const IOHandler* handler) REQUIRES(handler->owner->lock) {
  return handler->closing.load() == 0 && handler->transferBuffer != nullptr && handler->transferSize != 0;
}

// Whether the queue holds nothing; the caller holds the handler's lock, under which alone the
// queue changes, so its count is read without taking the queue's own lock (which the analysis
// cannot see).
bool QueueEmpty(const IOHandler* handler) REQUIRES(handler->owner->lock) NO_THREAD_SAFETY_ANALYSIS { return handler->queue == nullptr || handler->queue->no == 0; }

constexpr uint32_t kCancelAgainMs = 1;  // a transfer that reached the driver after a cancel

// Cancels the transfer under way until none is, waiting for its end on `idle` (after handing the
// processor over for a moment to the thread the cancel woke, runtime/hand_over.h). A transfer that
// looked at `closing` just before Destroy set it may reach the driver just after a cancel, so the
// cancel is repeated (after kCancelAgainMs) until `busy` drops. `busy` is raised before `closing`
// is looked at, and `closing` is set before `busy` is looked at here; a transfer that ends drops
// `busy` before it looks at `closing` to set `idle`: so one of the two threads always sees the
// other, and no end is missed.
void CancelUntilIdle(IOHandler* handler) {
  for (bool first = true;; first = false) {
    const SysHandle pipe = handler->pipeHandle.load();
    if (pipe != nullptr) Sys_DriverCancel(pipe);
    if (handler->busy.load() == 0) return;
    if (first && HandOverUntil([handler] { return handler->busy.load() == 0; })) return;
    if (Sys_EventWait(handler->idle, kCancelAgainMs) == SYS_WAIT_FAILED) Sys_Sleep(kCancelAgainMs);
  }
}

// The end of a pipe transfer: `busy` dropped, and a Destroy under way woken.
void EndTransfer(IOHandler* handler) {
  handler->busy.store(0);
  if (handler->closing.load() != 0) Sys_EventSet(handler->idle);
}

// Frees a destroyed handler whose last reference is gone: no other thread can reach it.
void FreeHandler(IOHandler* handler) NO_THREAD_SAFETY_ANALYSIS {
  IOHandler_Clean(handler);
  Sys_EventClose(handler->idle);
  handler->idle = nullptr;
  List* queue = handler->queue;
  handler->queue = nullptr;
  List_Destroy(&queue);
  Access_ReleaseInstance(handler->owner);
}

void DestroyRecord(IOHandler** variable) {
  IOHandler* handler = *variable;
  *variable = nullptr;
  handler->closing.store(1);
  CancelUntilIdle(handler);
  IOHandler_Clean(handler);  // takes the lock: the cancelled transfer has returned by now
  IOHandler_Release(handler);  // the owner's reference
}

int32_t CompareRecords(IOHandler* a, IOHandler* b) {
  int32_t result = 0;
  if (Access_CompareRecordOwners(a, b, &result)) return result;
  const uintptr_t pipeA = reinterpret_cast<uintptr_t>(a->pipeHandle.load());
  const uintptr_t pipeB = reinterpret_cast<uintptr_t>(b->pipeHandle.load());
  return pipeA < pipeB ? -1 : (pipeA > pipeB ? 1 : 0);
}

void CleanSlot(ObjectHeader* header) {
  if (IOHandler* handler = IOHandler_FromHeader(header)) IOHandler_Clean(handler);
}

// A pipe transfer in the trace: "<handler's name>: <what> <bytes moved> of <bytes asked>".
void TraceTransfer(const IOHandler* handler, const char* operation, int32_t line, const char* what, bool ok,
                   uint32_t moved, uint32_t asked) REQUIRES(handler->owner->lock) {
  if (!Definitions_TraceMayWrite(kTransportTraceLevel) || !Definitions_TraceWanted(kTransportTraceLevel)) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s: %s %u of %u bytes%s", handler->name != nullptr ? handler->name : "pipe",
                what, moved, asked, ok ? "" : ", failed");
  Definitions_TraceAt(operation, MIREL_SOURCE_FILE, line, text, kTransportTraceLevel);
}

// One pipe read into the transfer buffer, waiting at most waitMs (0: as long as the driver's
// request timeout lets it); the number of bytes it brought (0 for a failed read). *ranOut tells
// whether the read ended on waitMs: the device sent nothing in that time, which is no failure of
// the pipe and is not reported. The buffer is not cleared first: only the bytes the driver
// reports are ever looked at.
uint32_t ReceiveTransfer(IOHandler* handler, uint32_t waitMs, bool* ranOut) REQUIRES(handler->owner->lock) {
  *ranOut = false;
  if (!CanTransfer(handler)) return 0;
  uint32_t got = 0;
  if (!Sys_DriverRead(handler->pipeHandle.load(), handler->transferBuffer, handler->transferSize, waitMs, &got)) {
    *ranOut = waitMs != 0 && Sys_LastErrorGet() == SYS_ERROR_WAIT_TIMEOUT;
    if (!*ranOut) Definitions_ShowLastError(Definitions_Location("IOHandler_Read", MIREL_SOURCE_FILE, __LINE__));
    TraceTransfer(handler, "IOHandler_Read", __LINE__, "read", *ranOut, 0, handler->transferSize);
    return 0;
  }
  const uint32_t size = handler->transferSize;
  got = got < size ? got : size;  // a driver may not overstate it
  TraceTransfer(handler, "IOHandler_Read", __LINE__, "read", true, got, size);
  return got;
}

// One transfer under the busy flag into *got, as ReceiveTransfer. ResultMissing (nothing read, the
// flag cleared) when a transfer was already under way.
Result ReceiveWhenIdle(IOHandler* handler, uint32_t waitMs, uint32_t* got, bool* ranOut) REQUIRES(handler->owner->lock) {
  *got = 0;
  *ranOut = false;
  if (handler->busy.load() != 0) {
    handler->busy.store(0);
    return ResultMissing;
  }
  handler->busy.store(1);
  *got = ReceiveTransfer(handler, waitMs, ranOut);
  EndTransfer(handler);
  return ResultOk;
}

// Calls take(bytes, count) for the data of each packet of a transfer of `got` bytes, in order.
template <class Take>
void ForEachPacketData(const IOHandler* handler, uint32_t got, Take take) REQUIRES(handler->owner->lock) {
  InTransfer_Decode(handler->transferBuffer, got, handler->packetSize, nullptr, take);
}

// Queues the data of a transfer from data offset `skip` on as one new packet Buffer at the end
// of the queue.
Result QueueRest(IOHandler* handler, uint32_t got, uint32_t skip, uint32_t count) REQUIRES(handler->owner->lock) {
  ObjectHeader* header = Buffer_Create();
  Buffer* packet = Access_RecordOf<Buffer>(header, BufferClass);
  if (packet == nullptr) return ResultNoMemory;
  Result result = Buffer_Init(packet, count);
  uint32_t offset = 0;
  ForEachPacketData(handler, got, [&](const uint8_t* bytes, uint32_t length) {
    const uint32_t skipped = skip > offset ? (skip - offset < length ? skip - offset : length) : 0;
    if (result == ResultOk && length > skipped) result = Buffer_Add(packet, bytes + skipped, length - skipped);
    offset += length;
  });
  if (result == ResultOk) result = List_Add(handler->queue, header);
  if (result != ResultOk) Buffer_Destroy(&packet);
  return result;
}

// Delivers the data of a transfer straight into the destination, up to `room` bytes (none
// without a destination); the rest, or all of it when the destination refuses it, is queued as
// one packet, so that no received byte is lost. ResultNoBytes for no bytes, ResultOk for status
// bytes only.
Result DeliverTransfer(IOHandler* handler, uint32_t got, Buffer* destination, uint32_t room) REQUIRES(handler->owner->lock) {
  if (got == 0) return ResultNoBytes;
  Result result = ResultOk;
  uint32_t total = 0;
  uint32_t delivered = 0;
  ForEachPacketData(handler, got, [&](const uint8_t* bytes, uint32_t length) {
    total += length;
    if (destination == nullptr || room == 0) return;
    const uint32_t now = length < room ? length : room;
    result = Buffer_Add(destination, bytes, now);
    room = result == ResultOk ? room - now : 0;
    if (result == ResultOk) delivered += now;
  });
  if (delivered == total) return result;
  const Result queued = QueueRest(handler, got, delivered, total - delivered);
  return result != ResultOk ? result : queued;
}

// Writes the caller's bytes to the pipe, each round from the first byte not yet sent; the
// number of bytes that went out. A rest larger than the transfer size is not sent.
uint32_t SendAll(IOHandler* handler, const uint8_t* bytes, uint32_t count) REQUIRES(handler->owner->lock) {
  uint32_t written = 0;
  while (written < count && CanTransfer(handler)) {
    const uint32_t rest = count - written;
    if (rest > handler->transferSize) break;
    uint32_t sent = 0;
    const bool ok = Sys_DriverWrite(handler->pipeHandle.load(), bytes + written, rest, &sent);
    if (!ok) Definitions_ShowLastError(Definitions_Location("IOHandler_WriteOnce", MIREL_SOURCE_FILE, __LINE__));
    TraceTransfer(handler, "IOHandler_WriteOnce", __LINE__, "wrote", ok, sent < rest ? sent : rest, rest);
    written += sent < rest ? sent : rest;
    if (!ok || sent == 0) break;  // no retry of a failed write
  }
  return written;
}

// Sends the bytes under the busy flag; lastCount = the bytes that went out.
Result SendWhenIdle(IOHandler* handler, const uint8_t* bytes, uint32_t count) REQUIRES(handler->owner->lock) {
  handler->lastCount = 0;
  if (bytes == nullptr || handler->busy.load() != 0) return ResultShortWrite;
  handler->busy.store(1);
  const uint32_t written = SendAll(handler, bytes, count);
  handler->lastCount = written;
  EndTransfer(handler);
  return written == count ? ResultOk : ResultShortWrite;
}

// Takes one queued packet into the destination: whole when it fits into `room`, else its first
// `room` bytes, the rest going back to the head of the queue. *taken receives the bytes moved.
Result TakePacket(IOHandler* handler, Buffer* destination, uint32_t room, uint32_t* taken) REQUIRES(handler->owner->lock) {
  *taken = 0;
  ObjectHeader* header = List_Pop(handler->queue);
  Buffer* packet = Access_RecordOf<Buffer>(header, BufferClass);
  if (packet == nullptr || Buffer_CountGet(packet) == 0) {  // not a packet, or nothing left in it
    Access_DestroyObject(header);
    return ResultOk;
  }
  const uint32_t count = Buffer_CountGet(packet);
  Result result = ResultOk;
  if (count <= room) {
    result = Buffer_AddBuffer(destination, packet);
    if (result == ResultOk) {
      Buffer_Destroy(&packet);
      *taken = count;
      return ResultOk;
    }
    // A destination that cannot take it keeps the packet queued: no received byte is lost.
  } else {
    result = Buffer_MoveFrom(destination, packet, room);
    *taken = room;
  }
  if (List_Push(handler->queue, header) != ResultOk) Buffer_Destroy(&packet);
  return result;
}

}  // namespace

const ClassDefinition IOHandlerClass = {
    "IOHandler", kRevision, sizeof(IOHandler),
    IOHandler_Create, CleanSlot, SlotDestroy<IOHandler, IOHandlerClass, DestroyRecord>, SlotNoText, CleanSlot,
    IOHandler_Compare, SlotNoCopy, SlotNoText};

ObjectHeader* IOHandler_Create() {
  ObjectHeader* header = Access_CreateInstance(&IOHandlerClass);
  if (IOHandler* handler = IOHandler_FromHeader(header)) {
    handler->references.store(1);
    handler->idle = Sys_EventCreate();  // none: Destroy waits by sleeping
  }
  return header;
}

ObjectHeader* IOHandler_New(SysHandle pipe, uint32_t transferSize, const char* name) {
  ObjectHeader* header = IOHandler_Create();
  IOHandler_Init(IOHandler_FromHeader(header), pipe, transferSize, name);
  return header;
}

Result IOHandler_Init(IOHandler* handler, SysHandle pipe, uint32_t transferSize, const char* name) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  IOHandler_Clean(handler);
  handler->busy.store(0);
  handler->pipeHandle.store(pipe == SYS_INVALID_HANDLE ? nullptr : pipe);
  handler->name = Definitions_CopyText(name);
  handler->transferSize = transferSize;
  handler->transferBuffer = transferSize != 0 ? static_cast<uint8_t*>(std::calloc(transferSize, 1)) : nullptr;
  if (handler->queue == nullptr) {
    handler->queue = Access_RecordOf<List>(List_New(ListModeQueue), ListClass);
  } else {
    List_Init(handler->queue, ListModeQueue);
  }
  const bool complete = handler->queue != nullptr && (name == nullptr || handler->name != nullptr) &&
                        (transferSize == 0 || handler->transferBuffer != nullptr);
  if (!complete) {
    FreeTransferBuffer(handler);
    return ResultNoMemory;
  }
  handler->initialised = 1;
  return ResultOk;
}

Result IOHandler_PacketSizeSet(IOHandler* handler, uint32_t packetSize) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  handler->packetSize = packetSize;
  return ResultOk;
}

Result IOHandler_Close(IOHandler* handler) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  const SysHandle pipe = handler->pipeHandle.exchange(nullptr);
  if (pipe == nullptr) return ResultMissing;
  Sys_DriverCancel(pipe);
  Sys_DriverClose(pipe);
  return ResultOk;
}

void IOHandler_Clean(IOHandler* handler) {
  if (handler == nullptr) return;
  ACCESS_GUARD(handler);
  IOHandler_Close(handler);
  handler->busy.store(0);
  Definitions_FreeText(handler->name);
  handler->name = nullptr;
  FreeTransferBuffer(handler);
  List_RemoveAll(handler->queue, 1);
  List_Clean(handler->queue);
  handler->initialised = 0;
}

Result IOHandler_Destroy(ObjectHeader** header) {
  return static_cast<Result>(SlotDestroy<IOHandler, IOHandlerClass, DestroyRecord>(header));
}

int32_t IOHandler_Compare(ObjectHeader* a, ObjectHeader* b) {
  return SlotCompare<IOHandler, CompareRecords>(a, b);
}

Result IOHandler_WriteBuffer(Buffer* buffer, IOHandler* handler) {
  if (buffer == nullptr || handler == nullptr || Buffer_CountGet(buffer) == 0) return ResultMissing;
  ACCESS_GUARD(handler);
  handler->lastCount = 0;
  const Result added = List_Add(handler->queue, buffer->owner);
  return added == ResultOk ? IOHandler_WriteAll(handler) : added;
}

Result IOHandler_WriteAll(IOHandler* handler) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  Result result = ResultOk;
  uint32_t sum = 0;
  while (result == ResultOk && List_CountGet(handler->queue) != 0) {
    result = IOHandler_WriteOnce(handler);
    sum += handler->lastCount;
  }
  handler->lastCount = sum;
  return result;
}

Result IOHandler_WriteOnce(IOHandler* handler) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  Buffer* buffer = Access_RecordOf<Buffer>(List_Pop(handler->queue), BufferClass);
  uint8_t* copy = nullptr;
  uint32_t count = 0;
  if (buffer != nullptr) Buffer_Get(buffer, &copy, &count);
  const Result result = SendWhenIdle(handler, copy, count);
  Definitions_ReleaseZeroed(copy, count);
  return result;
}

Result IOHandler_WriteBytes(IOHandler* handler, const void* bytes, uint32_t count) {
  if (handler == nullptr || bytes == nullptr || count == 0) return ResultMissing;
  ACCESS_GUARD(handler);
  return SendWhenIdle(handler, static_cast<const uint8_t*>(bytes), count);
}

Result IOHandler_Read(IOHandler* handler) {
  if (handler == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  uint32_t got = 0;
  bool ranOut = false;
  const Result received = ReceiveWhenIdle(handler, 0, &got, &ranOut);
  return received != ResultOk ? received : DeliverTransfer(handler, got, nullptr, 0);
}

Result IOHandler_ReadInto(IOHandler* handler, uint8_t* bytes, uint32_t size, uint32_t waitMs, uint32_t* got) {
  if (got != nullptr) *got = 0;
  if (handler == nullptr || bytes == nullptr || got == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  if (handler->busy.exchange(1) != 0) return ResultMissing;
  uint32_t count = 0;
  const bool read = handler->closing.load() == 0 && handler->pipeHandle.load() != nullptr &&
                    Sys_DriverRead(handler->pipeHandle.load(), bytes, size, waitMs, &count);
  if (!read && handler->closing.load() == 0) {
    Definitions_ShowLastError(Definitions_Location("IOHandler_ReadInto", MIREL_SOURCE_FILE, __LINE__));
  }
  EndTransfer(handler);
  *got = read ? (count < size ? count : size) : 0;
  TraceTransfer(handler, "IOHandler_ReadInto", __LINE__, "read", read, *got, size);
  return *got != 0 ? ResultOk : ResultNoBytes;
}

Result IOHandler_ReadToBuffer(IOHandler* handler, Buffer* destination, uint32_t wanted, uint32_t waitMs) {
  if (handler == nullptr || destination == nullptr) return ResultMissing;
  ACCESS_GUARD(handler);
  uint32_t taken = 0;
  while (taken < wanted && !QueueEmpty(handler)) {
    uint32_t moved = 0;
    const Result result = TakePacket(handler, destination, wanted - taken, &moved);
    taken += moved;
    if (result != ResultOk) return result;
  }
  if (taken >= wanted) return ResultOk;
  // The queue is empty: one transfer, delivered straight into the destination. A wait that ran
  // out brought nothing, as a transfer of status bytes alone does.
  uint32_t got = 0;
  bool ranOut = false;
  const Result received = ReceiveWhenIdle(handler, waitMs, &got, &ranOut);
  if (received != ResultOk || ranOut) return received;
  return DeliverTransfer(handler, got, destination, wanted - taken);
}

IOHandler* IOHandler_FromHeader(ObjectHeader* header) {
  return Access_RecordOf<IOHandler>(header, IOHandlerClass);
}

IOHandler* IOHandler_AcquireFirst(List* list) {
  if (list == nullptr) return nullptr;
  ACCESS_GUARD(list);  // the lock under which List_RemoveAll destroys the handlers
  ListElement* first = List_GetElementAtIndex(list, 0);
  IOHandler* handler = first != nullptr ? IOHandler_FromHeader(first->element) : nullptr;
  if (handler != nullptr) handler->references.fetch_add(1);
  return handler;
}

void IOHandler_DestroyAll(List* list) {
  if (list == nullptr) return;
  List_RemoveAll(list, 1);
  List_Clean(list);
}

void IOHandler_BeginCloseAll(List* list) {
  if (list == nullptr) return;
  ACCESS_GUARD(list);
  for (ListElement* element = list->head; element != nullptr; element = element->next) {
    IOHandler* handler = IOHandler_FromHeader(element->element);
    if (handler == nullptr) continue;
    handler->closing.store(1);
    IOHandler_CancelTransfer(handler);
  }
}

void IOHandler_Retain(IOHandler* handler) {
  if (handler != nullptr) handler->references.fetch_add(1);
}

void IOHandler_Release(IOHandler* handler) {
  if (handler != nullptr && handler->references.fetch_sub(1) == 1) FreeHandler(handler);
}

void IOHandler_CancelTransfer(IOHandler* handler) {
  if (handler == nullptr) return;
  const SysHandle pipe = handler->pipeHandle.load();
  if (pipe != nullptr) Sys_DriverCancel(pipe);
}

bool IOHandler_IsClosing(const IOHandler* handler) {
  return handler != nullptr && handler->closing.load() != 0;
}

uint32_t IOHandler_TransferSizeGet(const IOHandler* handler) {
  return handler != nullptr ? handler->transferSize.load() : 0;
}

uint32_t IOHandler_LastCountGet(IOHandler* handler) {
  if (handler == nullptr) return 0;
  ACCESS_GUARD(handler);
  return handler->lastCount;
}

