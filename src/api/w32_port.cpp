// SPDX-License-Identifier: MIT
// The port of the Win32-style calls. See w32_port.h.
//
// An overlapped operation lives in a W32Op from its start until it has ended and no
// W32Port_Result waits for it any more: in the port's list of operations not yet finished, and,
// until its lane takes it, in its lane's queue. The lane's thread runs it without the port's
// lock, then ends it in two steps: under the lock the results go into the operation and the
// host's OVERLAPPED; outside it the host's event is signalled; under the lock again the
// operation leaves the list ("finished") and the waiters are woken. W32Port_Result waits for
// the finished operation, so that after it the library touches neither the OVERLAPPED nor the
// event.
#include "api/w32_port.h"

#include <new>

#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "adapter/full_profile_methods.h"
#include "adapter/mirel_device.h"
#include "adapter/write_watch.h"
#include "api/status_mapping.h"
#include "api/w32_errors.h"
#include "api/w32_timeouts.h"
#include "containers/buffer.h"
#include "device/usb_device_information.h"
#include "management/hotplug.h"
#include "management/lifecycle.h"
#include "runtime/class_support.h"
#include "seam/kernel.h"
#include "usbio/io_handler.h"

namespace {

const char kRevision[] = "w32_port.cpp 1.6.3";

// What OVERLAPPED::Internal holds while an operation is under way (the system's "pending").
constexpr DWORD kPending = 0x103;
constexpr uint32_t kLookAgainMs = 50;  // the longest a waiting thread goes without looking
constexpr int kLanes = 3;

struct W32Op {
  W32Op* next;        // in the port's list of operations not finished
  W32Op* nextInLane;  // in the lane's queue
  W32Operation operation;
  LPOVERLAPPED overlapped;
  // Where the ends of reads and writes, and the cancels and masks of waits, stood as it was
  // started: what comes after them ends it, also while its lane sets it going.
  uint32_t readMark;
  uint32_t writeMark;
  CommWaitMarks waitMarks;
  bool ended;        // W32Port_End asked for it before it started
  bool done;         // its results are in
  bool finished;     // the host's event is signalled and it left the port's list
  DWORD error;
  uint32_t transferred;
  uint32_t waiters;  // W32Port_Result calls waiting for it
  SysEvent* finishedEvent;
};

struct W32Lane {
  W32Port* port;                  // and its record: both fixed when the port is made
  USBDeviceInformation* record;
  W32Op* head;  // queued, oldest first
  W32Op* tail;
  W32Op* running;
  SysEvent* work;   // an operation was queued, or the lane is to stop
  SysEvent* ended;  // the thread ended
  bool alive;
  bool stop;
};

}  // namespace

struct W32Port {
  ObjectHeader* owner;
  // Under the record's lock:
  bool opened;
  bool overlapped;
  // W32Port_Close has begun (until the next open): an operation started from then on ends at
  // once, aborted, since the ends the close gives reach only what was started before them.
  bool closing;
  DWORD lastError;
  FTTIMEOUTS timeouts;
  W32Line line;
  W32Op* operations;    // not finished, oldest first
  SysEvent* finishing;  // an operation finished: W32Port_Close looks again
  W32Lane lanes[kLanes];
};

namespace {

W32Line DefaultLine() {
  W32Line line{};
  line.dtr = true;
  line.rts = true;
  return line;
}

void FreeOp(W32Op* op) {
  Sys_EventClose(op->finishedEvent);
  delete op;
}

void DestroyRecord(W32Port** variable) {
  W32Port* port = *variable;
  *variable = nullptr;
  // Only at the end of the process: the lanes' threads, if any, are left to it.
  for (W32Op* op = port->operations; op != nullptr;) {
    W32Op* next = op->next;
    FreeOp(op);
    op = next;
  }
  for (W32Lane& lane : port->lanes) {
    Sys_EventClose(lane.work);
    Sys_EventClose(lane.ended);
  }
  Sys_EventClose(port->finishing);
  Access_ReleaseInstance(port->owner);
}

}  // namespace

extern const ClassDefinition W32PortClass;
const ClassDefinition W32PortClass = {
    "W32Port", kRevision, sizeof(W32Port),
    nullptr, nullptr, SlotDestroy<W32Port, W32PortClass, DestroyRecord>, SlotNoText, nullptr,
    nullptr, SlotNoCopy, SlotNoText};

namespace {

W32Port* PortOf(USBDeviceInformation* record) {
  return Access_RecordOf<W32Port>(USBDeviceInformation_HostPortGet(record), W32PortClass);
}

W32Lane& LaneOf(W32Port* port, W32OperationKind kind) { return port->lanes[static_cast<int>(kind)]; }

uint32_t EndBit(W32OperationKind kind) { return 1u << static_cast<int>(kind); }

// ---- Running an operation ----------------------------------------------------------------------

// A read or write refused before it starts, as fAbortOnError has it: a line error not yet taken
// by FT_W32_ClearCommError.
bool AbortedByLineError(W32Port* port, USBDeviceInformation* record) {
  bool abortOnError = false;
  {
    ACCESS_GUARD(port);
    abortOnError = port->line.abortOnError;
  }
  return abortOnError && CommEvents_ErrorsGet(BackgroundReader_CommEvents(record)) != 0;
}

DWORD ErrorOfResult(Result result) { return W32Errors_FromStatus(MirelUsb_StatusFromResult(result)); }

DWORD RunRead(W32Port* port, USBDeviceInformation* record, const W32Operation& operation, const uint32_t* endMark,
              uint32_t* transferred) {
  if (AbortedByLineError(port, record)) return ERROR_OPERATION_ABORTED;
  const ReadDeadline deadline = W32Timeouts_Read(W32Port_TimeoutsGet(port), operation.count);
  auto* bytes = static_cast<uint8_t*>(operation.buffer);
  Buffer view{nullptr, bytes, operation.count, operation.count, 0, 0};
  bool ended = false;
  const Result result = FullProfile_ReadFor(record, &view, deadline, &ended, endMark);
  *transferred = Buffer_CountGet(&view);
  if (ended) return ERROR_OPERATION_ABORTED;
  // The session ended under a read that had nothing yet: the device left (or was closed). The
  // reader's session ends as soon as its transfer finds the device gone, which the system may
  // report later: the device is asked, so that every later call finds it gone.
  if (result == ResultNoBytes) {
    USBDeviceIO_DepartureMet(record, USBDeviceInformation_OpenSessionGet(record), true);
    return ERROR_DEVICE_NOT_CONNECTED;
  }
  return result == ResultOk ? ERROR_SUCCESS : ErrorOfResult(result);
}

// Whether a write failed because the device left: the driver said so (the removal may not be
// reported yet), or its pipe is being closed.
bool WritePipeGone(USBDeviceInformation* record) {
  if (Sys_LastErrorGet() == SYS_ERROR_DEVICE_NOT_CONNECTED) return true;
  IOHandler* writer = MirelDevice_WriterAcquire(record);
  const bool gone = writer == nullptr || IOHandler_IsClosing(writer);
  IOHandler_Release(writer);
  return gone || USBDeviceInformation_DeviceStateGet(record) != DeviceState::Open;
}

// The full profile's write with the limit of the handle's timeouts. A write that its limit ended
// succeeds with the bytes that went out, as the system's does; one that W32Port_End ended is
// aborted, one that the device's leaving ended says so, each with the bytes that went out.
DWORD RunWrite(W32Port* port, USBDeviceInformation* record, const W32Operation& operation, const uint32_t* endMark,
               uint32_t* transferred) {
  if (operation.count == 0) return ERROR_SUCCESS;
  if (AbortedByLineError(port, record)) return ERROR_OPERATION_ABORTED;
  const uint32_t limitMs = W32Timeouts_WriteLimitMs(W32Port_TimeoutsGet(port), operation.count);
  WriteStop stop = WriteStop::None;
  const Result result =
      FullProfile_WriteWithin(record, operation.buffer, operation.count, limitMs, transferred, &stop, endMark);
  if (result != ResultOk) return WritePipeGone(record) ? ERROR_DEVICE_NOT_CONNECTED : ErrorOfResult(result);
  return stop == WriteStop::Ended ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS;
}

DWORD ErrorOfWaitEnd(CommWaitEnd end) {
  switch (end) {
    case CommWaitEnd::Events:
    case CommWaitEnd::MaskChanged:
    case CommWaitEnd::TimedOut: return ERROR_SUCCESS;
    case CommWaitEnd::Cancelled:
    case CommWaitEnd::Closed: return ERROR_OPERATION_ABORTED;
    case CommWaitEnd::DeviceLeft: return ERROR_DEVICE_NOT_CONNECTED;
    case CommWaitEnd::Busy:
    case CommWaitEnd::NoMask: break;
  }
  return ERROR_INVALID_PARAMETER;
}

// A wait: SYS_INFINITE for a lane or a synchronous call, 0 for a look.
DWORD RunWait(USBDeviceInformation* record, const W32Operation& operation, uint32_t timeoutMs,
              const CommWaitMarks* marks, CommWaitEnd* end) {
  uint32_t taken = 0;
  *end = CommEvents_Wait(BackgroundReader_CommEvents(record), &taken, timeoutMs, marks);
  if (*end == CommWaitEnd::TimedOut) return ERROR_SUCCESS;
  const DWORD error = ErrorOfWaitEnd(*end);
  if (error == ERROR_SUCCESS && operation.events != nullptr) *operation.events = taken;
  return error;
}

// The marks of an operation started earlier, or none (a call run at once).
DWORD RunMarked(W32Port* port, USBDeviceInformation* record, const W32Operation& operation, const W32Op* marks,
                uint32_t* transferred) {
  *transferred = 0;
  switch (operation.kind) {
    case W32OperationKind::Read:
      return RunRead(port, record, operation, marks != nullptr ? &marks->readMark : nullptr, transferred);
    case W32OperationKind::Write:
      return RunWrite(port, record, operation, marks != nullptr ? &marks->writeMark : nullptr, transferred);
    case W32OperationKind::Wait: {
      CommWaitEnd end = CommWaitEnd::Events;
      return RunWait(record, operation, SYS_INFINITE, marks != nullptr ? &marks->waitMarks : nullptr, &end);
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// ---- The OVERLAPPED ----------------------------------------------------------------------------

void Begin(LPOVERLAPPED overlapped) {
  Sys_HostEventReset(overlapped->hEvent);
  overlapped->InternalHigh = 0;
  overlapped->Internal = kPending;
}

void Store(LPOVERLAPPED overlapped, DWORD error, uint32_t transferred) {
  overlapped->InternalHigh = transferred;
  overlapped->Internal = error;
}

// ---- Operations and lanes ----------------------------------------------------------------------

void Unlink(W32Port* port, W32Op* op) {
  for (W32Op** at = &port->operations; *at != nullptr; at = &(*at)->next) {
    if (*at == op) {
      *at = op->next;
      return;
    }
  }
}

// The two steps of an operation's end (see the top of the file).
void Finish(W32Port* port, W32Op* op, DWORD error, uint32_t transferred) {
  void* hostEvent = nullptr;
  {
    ACCESS_GUARD(port);
    op->error = error;
    op->transferred = transferred;
    op->done = true;
    Store(op->overlapped, error, transferred);
    hostEvent = op->overlapped->hEvent;
  }
  Sys_HostEventSignal(hostEvent);
  ACCESS_GUARD(port);
  Unlink(port, op);
  op->finished = true;
  if (op->waiters != 0) {
    Sys_EventSet(op->finishedEvent);
  } else {
    FreeOp(op);
  }
  Sys_EventSet(port->finishing);
}

// Takes the lane's next operation, or none; *stop when the lane is to end, *ended when the
// operation was ended before it started.
W32Op* TakeNext(W32Lane& lane, bool* stop, bool* ended) {
  ACCESS_GUARD(lane.port);
  W32Op* op = lane.head;
  *stop = op == nullptr && lane.stop;
  if (op == nullptr) return nullptr;
  *ended = op->ended;
  lane.head = op->nextInLane;
  if (lane.head == nullptr) lane.tail = nullptr;
  lane.running = op;
  return op;
}

uint32_t LaneMain(void* parameter) {
  W32Lane& lane = *static_cast<W32Lane*>(parameter);
  for (;;) {
    bool stop = false;
    bool ended = false;
    W32Op* op = TakeNext(lane, &stop, &ended);
    if (stop) break;
    if (op == nullptr) {
      Sys_EventWait(lane.work, SYS_INFINITE);
      continue;
    }
    uint32_t transferred = 0;
    const DWORD error =
        ended ? ERROR_OPERATION_ABORTED : RunMarked(lane.port, lane.record, op->operation, op, &transferred);
    {
      ACCESS_GUARD(lane.port);
      lane.running = nullptr;
    }
    Finish(lane.port, op, error, transferred);
  }
  {
    ACCESS_GUARD(lane.port);
    lane.alive = false;
  }
  Sys_EventSet(lane.ended);
  return 0;
}

// Under the port's lock: the lane's thread runs (started when it does not). False when it cannot
// be started.
bool LaneRuns(W32Lane& lane) {
  lane.stop = false;
  if (lane.alive) return true;
  lane.alive = true;
  SysThread* thread = Sys_ThreadStart(LaneMain, &lane, nullptr);
  if (thread == nullptr) {
    lane.alive = false;
    return false;
  }
  Sys_ThreadRelease(thread);
  return true;
}

// Under the port's lock: whether an operation of this kind would run at once, with nothing
// queued before it.
bool LaneIdle(const W32Lane& lane) { return lane.head == nullptr && lane.running == nullptr; }

// An overlapped operation that ends before the call returns.
DWORD EndAtOnce(LPOVERLAPPED overlapped, DWORD error, uint32_t transferred) {
  Store(overlapped, error, transferred);
  Sys_HostEventSignal(overlapped->hEvent);
  return error;
}

// Under the port's lock: queues an overlapped operation in its lane. ERROR_IO_PENDING, or
// ERROR_NOT_ENOUGH_MEMORY when it cannot be queued (the caller ends it at once).
DWORD Queue(W32Port* port, W32Lane& lane, USBDeviceInformation* record, const W32Operation& operation,
            LPOVERLAPPED overlapped) {
  W32Op* op = new (std::nothrow) W32Op{};
  if (op != nullptr) op->finishedEvent = Sys_EventCreate();
  if (op == nullptr || op->finishedEvent == nullptr || !LaneRuns(lane)) {
    if (op != nullptr) FreeOp(op);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  op->operation = operation;
  op->overlapped = overlapped;
  op->readMark = BackgroundReader_ReadEndMark(record);
  op->writeMark = WriteWatch_EndMark(record);
  op->waitMarks = CommEvents_Marks(BackgroundReader_CommEvents(record));
  W32Op** last = &port->operations;
  while (*last != nullptr) last = &(*last)->next;
  *last = op;
  (lane.tail != nullptr ? lane.tail->nextInLane : lane.head) = op;
  lane.tail = op;
  Sys_EventSet(lane.work);
  return ERROR_IO_PENDING;
}

}  // namespace

W32Port* W32Port_Obtain(USBDeviceInformation* record) {
  if (W32Port* port = PortOf(record)) return port;
  ObjectHeader* header = Access_CreateInstance(&W32PortClass);
  W32Port* port = Access_RecordOf<W32Port>(header, W32PortClass);
  if (port == nullptr) return nullptr;
  port->line = DefaultLine();
  port->finishing = Sys_EventCreate();
  bool made = port->finishing != nullptr;
  for (W32Lane& lane : port->lanes) {
    lane.port = port;
    lane.record = record;
    lane.work = Sys_EventCreate();
    lane.ended = Sys_EventCreate();
    made = made && lane.work != nullptr && lane.ended != nullptr;
  }
  if (!made || USBDeviceInformation_HostPortSet(record, header) != ResultOk) W32PortClass.destroy(&header);
  return PortOf(record);
}

void W32Port_Open(W32Port* port, bool overlapped) {
  ACCESS_GUARD(port);
  port->opened = true;
  port->closing = false;
  port->overlapped = overlapped;
  port->lastError = ERROR_SUCCESS;
  port->timeouts = FTTIMEOUTS{};
  port->line = DefaultLine();
}

bool W32Port_IsOpened(W32Port* port) {
  ACCESS_GUARD(port);
  return port->opened;
}

bool W32Port_IsOverlapped(W32Port* port) {
  ACCESS_GUARD(port);
  return port->overlapped;
}

void W32Port_Close(W32Port* port, USBDeviceInformation* record) {
  // Every wait on the device, D2XX's FT_WaitOnMask among them, ends as the handle closes.
  CommEvents_End(BackgroundReader_CommEvents(record), CommWaitEnd::Closed);
  ACCESS_SET(port, &W32Port::closing, true);
  W32Port_End(port, record, W32EndAll);
  for (;;) {
    {
      ACCESS_GUARD(port);
      if (port->operations == nullptr) break;
    }
    Sys_EventWait(port->finishing, kLookAgainMs);
  }
  for (W32Lane& lane : port->lanes) {
    {
      ACCESS_GUARD(port);
      lane.stop = true;
    }
    Sys_EventSet(lane.work);
  }
  for (W32Lane& lane : port->lanes) {
    for (;;) {
      {
        ACCESS_GUARD(port);
        if (!lane.alive) break;
      }
      Sys_EventWait(lane.ended, kLookAgainMs);
    }
  }
  ACCESS_GUARD(port);
  port->opened = false;
  port->overlapped = false;
}

void W32Port_ErrorSet(W32Port* port, DWORD error) { ACCESS_SET(port, &W32Port::lastError, error); }

DWORD W32Port_ErrorGet(W32Port* port) {
  ACCESS_GUARD(port);
  return port->lastError;
}

FTTIMEOUTS W32Port_TimeoutsGet(W32Port* port) {
  ACCESS_GUARD(port);
  return port->timeouts;
}

void W32Port_TimeoutsSet(W32Port* port, const FTTIMEOUTS& timeouts) { ACCESS_SET(port, &W32Port::timeouts, timeouts); }

W32Line W32Port_LineGet(W32Port* port) {
  ACCESS_GUARD(port);
  return port->line;
}

void W32Port_LineSet(W32Port* port, const W32Line& line) { ACCESS_SET(port, &W32Port::line, line); }

void W32Port_DtrSet(W32Port* port, bool on) {
  ACCESS_GUARD(port);
  port->line.dtr = on;
}

void W32Port_RtsSet(W32Port* port, bool on) {
  ACCESS_GUARD(port);
  port->line.rts = on;
}

DWORD W32Port_Run(W32Port* port, USBDeviceInformation* record, const W32Operation& operation,
                  uint32_t* transferred) {
  *transferred = 0;
  {
    ACCESS_GUARD(port);
    if (port->closing) return ERROR_OPERATION_ABORTED;
  }
  return RunMarked(port, record, operation, nullptr, transferred);
}

DWORD W32Port_Start(W32Port* port, USBDeviceInformation* record, const W32Operation& operation,
                    LPOVERLAPPED overlapped, uint32_t* transferred) {
  *transferred = 0;
  Begin(overlapped);
  DWORD error = ERROR_IO_PENDING;
  bool readNow = false;
  {
    ACCESS_GUARD(port);
    W32Lane& lane = LaneOf(port, operation.kind);
    // What would not wait ends at once, as the system's overlapped calls do, when nothing of its
    // kind is before it.
    bool queue = true;
    if (port->closing) {
      error = ERROR_OPERATION_ABORTED;
      queue = false;
    } else if (LaneIdle(lane) && operation.kind == W32OperationKind::Read) {
      readNow = W32Timeouts_Read(port->timeouts, operation.count).atOnce;
      queue = !readNow;
    } else if (LaneIdle(lane) && operation.kind == W32OperationKind::Wait) {
      CommWaitEnd end = CommWaitEnd::Events;
      error = RunWait(record, operation, 0, nullptr, &end);
      queue = end == CommWaitEnd::TimedOut;
    }
    if (queue) error = Queue(port, lane, record, operation, overlapped);
  }
  if (readNow) error = RunMarked(port, record, operation, nullptr, transferred);
  return error == ERROR_IO_PENDING ? error : EndAtOnce(overlapped, error, *transferred);
}

DWORD W32Port_Result(W32Port* port, LPOVERLAPPED overlapped, bool wait, uint32_t* transferred) {
  W32Op* op = nullptr;
  {
    ACCESS_GUARD(port);
    for (op = port->operations; op != nullptr && op->overlapped != overlapped; op = op->next) {
    }
    if (op == nullptr) {
      // Ended and finished: its results are in the OVERLAPPED.
      if (overlapped->Internal == kPending) return ERROR_INVALID_PARAMETER;
      *transferred = static_cast<uint32_t>(overlapped->InternalHigh);
      return static_cast<DWORD>(overlapped->Internal);
    }
    // Not done: the caller may not wait. Done but not finished: its event is being signalled.
    if (!op->done && !wait) return ERROR_IO_INCOMPLETE;
    ++op->waiters;
  }
  Sys_EventWait(op->finishedEvent, SYS_INFINITE);
  ACCESS_GUARD(port);
  *transferred = op->transferred;
  const DWORD error = op->error;
  if (--op->waiters != 0) {
    Sys_EventSet(op->finishedEvent);  // the next waiter
  } else {
    FreeOp(op);
  }
  return error;
}

void W32Port_End(W32Port* port, USBDeviceInformation* record, uint32_t kinds) {
  ACCESS_GUARD(port);
  for (W32Op* op = port->operations; op != nullptr; op = op->next) {
    if ((kinds & EndBit(op->operation.kind)) != 0 && !op->done) op->ended = true;
  }
  if ((kinds & W32EndReads) != 0) BackgroundReader_EndReads(record);
  if ((kinds & W32EndWrites) != 0) WriteWatch_EndWrites(record);
  if ((kinds & W32EndWaits) != 0) CommEvents_Cancel(BackgroundReader_CommEvents(record));
}

uint32_t W32Port_PendingWriteBytes(W32Port* port) {
  ACCESS_GUARD(port);
  uint32_t bytes = 0;
  for (const W32Op* op = port->operations; op != nullptr; op = op->next) {
    if (op->operation.kind == W32OperationKind::Write && !op->done) bytes += op->operation.count;
  }
  return bytes;
}
