// SPDX-License-Identifier: MIT
// The background reader of the full D2XX profile. See background_reader.h.
//
// Threads: the reader's own thread (one per session), the host's threads (FT_Read, the queue,
// purge and event calls, open and close) and the detection thread (whose tear-down destroys the
// pipe handler under the thread). Everything the record holds below `readTurn` is guarded by the
// record's own lock; the thread never takes the device record's lock, so the lifecycle may wait
// for it while holding that one. The host's event is signalled outside every lock of the library
// (a host may hold its event's mutex while it calls in), and `signalling` counts the signals
// under way, so that disarming can wait for them.
#include "adapter/background_reader.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "adapter/comm_events.h"
#include "adapter/mirel_device.h"
#include "containers/buffer.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "runtime/hand_over.h"
#include "seam/kernel.h"
#include "usbio/in_transfer.h"
#include "usbio/io_handler.h"

namespace {

const char kRevision[] = "background_reader.cpp 1.6.3";

constexpr uint8_t kModemLineBits = 0xF0;  // CTS, DSR, RI, DCD
constexpr uint8_t kLineErrorBits = 0x1E;  // overrun, parity, framing, break
constexpr uint32_t kRetryAfterFailureMs = 10;  // a failed transfer is tried again after this
constexpr uint32_t kLookAgainMs = 50;          // the longest a waiting thread goes without looking
constexpr uint32_t kPauseWaitMs = 1000;        // the longest a pause waits for the transfer under way
// How long the thread stands aside after a host read ended, for the host's next read: a host
// that reads in a loop makes every transfer itself. A read that has lasted this long is a long
// one: the thread sleeps through it, and its end wakes the thread.
constexpr uint32_t kStandAsideMs = 2;
// A cancel of a host read's transfer reaches only a transfer the driver has; the thread cancels
// again after this until the transfer has ended.
constexpr uint32_t kCancelAgainMs = 1;

}  // namespace

struct BackgroundReader {
  ObjectHeader* owner;
  SysEvent* arrived;   // bytes arrived, or the thread ended: a waiting read looks again
  SysEvent* room;      // room was made, or a pause or stop changed: the thread looks again
  SysEvent* ended;     // the thread ended
  SysMutex* readTurn;  // reads on the device take turns
  std::atomic<bool> threadAlive;
  std::atomic<uint32_t> signalling;  // signals of the host's event under way
  std::atomic<uint32_t> readEnds;    // counts the calls of EndReads; a read ends when it moves
  CommEvents* commEvents;            // owned; fed by Deliver
  // Under the record's lock:
  uint8_t* ring GUARDED_BY(owner->lock);  // ringSize bytes; `count` of them from `head` on, wrapping
  uint32_t ringSize GUARDED_BY(owner->lock);
  uint32_t head GUARDED_BY(owner->lock);
  uint32_t count GUARDED_BY(owner->lock);
  uint32_t limit GUARDED_BY(owner->lock);  // the buffer's size as the host set it
  // The session's reader pipe, with a reference; the thread releases it.
  IOHandler* pipe GUARDED_BY(owner->lock);
  uint32_t transferSize GUARDED_BY(owner->lock);  // of that pipe
  // Of that pipe: status bytes begin every packet of this size.
  uint32_t packetSize GUARDED_BY(owner->lock);
  InStatus status GUARDED_BY(owner->lock);  // the newest status pair
  bool stopRequested GUARDED_BY(owner->lock);
  bool deviceLeft GUARDED_BY(owner->lock);  // a host read's transfer found it gone: the session ends
  bool paused GUARDED_BY(owner->lock);
  bool inTransfer GUARDED_BY(owner->lock);    // the thread's transfer or a host read's is under way
  bool hostTransfer GUARDED_BY(owner->lock);  // it is a host read's
  bool hostCancel GUARDED_BY(owner->lock);    // that one was cancelled: the thread cancels it again
  // A host read is under way (reads take turns), since hostReadMs: the thread stands aside.
  bool hostReading GUARDED_BY(owner->lock);
  // A host read ended, at hostReadMs: the thread stands aside a while.
  bool hostReadEnded GUARDED_BY(owner->lock);
  uint32_t hostReadMs GUARDED_BY(owner->lock);
  bool wakeAtReadEnd GUARDED_BY(owner->lock);  // the thread sleeps through a long host read
  // For the host reads' transfers (they take turns): hostBufferSize bytes.
  uint8_t* hostBuffer GUARDED_BY(owner->lock);
  uint32_t hostBufferSize GUARDED_BY(owner->lock);
  uint32_t eventMask GUARDED_BY(owner->lock);
  void* hostEvent GUARDED_BY(owner->lock);
  uint32_t events GUARDED_BY(owner->lock);
};

namespace {

// The last reference is gone: no other thread can reach the reader.
void DestroyRecord(BackgroundReader** variable) NO_THREAD_SAFETY_ANALYSIS {
  BackgroundReader* reader = *variable;
  *variable = nullptr;
  Sys_EventClose(reader->arrived);
  Sys_EventClose(reader->room);
  Sys_EventClose(reader->ended);
  Sys_MutexClose(reader->readTurn);
  CommEvents_Destroy(&reader->commEvents);
  std::free(reader->ring);
  std::free(reader->hostBuffer);
  Access_ReleaseInstance(reader->owner);
}

}  // namespace

extern const ClassDefinition BackgroundReaderClass;
const ClassDefinition BackgroundReaderClass = {
    "BackgroundReader", kRevision, sizeof(BackgroundReader),
    nullptr, nullptr, SlotDestroy<BackgroundReader, BackgroundReaderClass, DestroyRecord>, SlotNoText, nullptr,
    nullptr, SlotNoCopy, SlotNoText};

namespace {

BackgroundReader* ReaderOf(USBDeviceInformation* device) {
  return Access_RecordOf<BackgroundReader>(USBDeviceInformation_HostReaderGet(device), BackgroundReaderClass);
}

// The device's reader, made at its first session. Two first sessions at once keep one reader.
BackgroundReader* ObtainReader(USBDeviceInformation* device) {
  if (BackgroundReader* reader = ReaderOf(device)) return reader;
  ObjectHeader* header = Access_CreateInstance(&BackgroundReaderClass);
  BackgroundReader* reader = Access_RecordOf<BackgroundReader>(header, BackgroundReaderClass);
  if (reader == nullptr) return nullptr;
  reader->arrived = Sys_EventCreate();
  reader->room = Sys_EventCreate();
  reader->ended = Sys_EventCreate();
  reader->readTurn = Sys_MutexCreate();
  reader->commEvents = CommEvents_New();
  if (reader->arrived == nullptr || reader->room == nullptr || reader->ended == nullptr ||
      reader->readTurn == nullptr || reader->commEvents == nullptr ||
      USBDeviceInformation_HostReaderSet(device, header) != ResultOk) {
    BackgroundReaderClass.destroy(&header);
  }
  return ReaderOf(device);
}

// ---- The ring, under the record's lock -----------------------------------------------------

// Makes the ring hold at least `size` bytes, keeping what is in it. False when memory runs out.
bool RingReserve(BackgroundReader* reader, uint32_t size) REQUIRES(reader->owner->lock) {
  if (reader->ringSize >= size) return true;
  auto* bigger = static_cast<uint8_t*>(std::calloc(size, 1));
  if (bigger == nullptr) return false;
  for (uint32_t i = 0; i < reader->count; ++i) bigger[i] = reader->ring[(reader->head + i) % reader->ringSize];
  std::free(reader->ring);
  reader->ring = bigger;
  reader->ringSize = size;
  reader->head = 0;
  return true;
}

// The host reads' transfer buffer, of at least a whole transfer of the session's pipe. One that a
// read of an ended session still has is left as it is (that read's transfers are over, and a
// bigger transfer is the thread's).
bool ReserveHostBuffer(BackgroundReader* reader, uint32_t size) REQUIRES(reader->owner->lock) {
  if (reader->hostBufferSize >= size || reader->hostTransfer) return true;
  std::free(reader->hostBuffer);
  reader->hostBuffer = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
  reader->hostBufferSize = reader->hostBuffer != nullptr ? size : 0;
  return reader->hostBuffer != nullptr;
}

void RingAppend(BackgroundReader* reader, const uint8_t* bytes, uint32_t n) REQUIRES(reader->owner->lock) {
  uint32_t at = (reader->head + reader->count) % reader->ringSize;
  for (uint32_t done = 0; done < n;) {
    const uint32_t run = n - done < reader->ringSize - at ? n - done : reader->ringSize - at;
    std::memcpy(reader->ring + at, bytes + done, run);
    done += run;
    at = (at + run) % reader->ringSize;
  }
  reader->count += n;
}

// Moves up to `wanted` bytes to the end of the destination, in at most two runs; the number moved.
uint32_t RingTake(BackgroundReader* reader, Buffer* destination, uint32_t wanted) REQUIRES(reader->owner->lock) {
  const uint32_t n = wanted < reader->count ? wanted : reader->count;
  for (uint32_t done = 0; done < n;) {
    const uint32_t run = n - done < reader->ringSize - reader->head ? n - done : reader->ringSize - reader->head;
    if (Buffer_Add(destination, reader->ring + reader->head, run) != ResultOk) return done;
    done += run;
    reader->head = (reader->head + run) % reader->ringSize;
    reader->count -= run;
  }
  if (reader->count == 0) reader->head = 0;
  return n;
}

// ---- The thread ----------------------------------------------------------------------------

// The size of the next transfer: as much as surely fits into the room left (every packet brings
// two status bytes besides its data), whole packets, at most the pipe's transfer size; 0 when
// not even one packet fits.
uint32_t NextTransferSize(const BackgroundReader* reader) REQUIRES(reader->owner->lock) {
  const uint32_t room = reader->limit > reader->count ? reader->limit - reader->count : 0;
  const uint32_t packet = reader->packetSize;
  // Packets that carry no data make the transfer one packet (in_transfer.h).
  uint32_t size = InTransfer_PacketsCarryData(packet) ? room - room % packet : room + kInStatusBytes;
  if (size > reader->transferSize) size = reader->transferSize;
  return size > kInStatusBytes ? size : 0;
}

// A cancelled host transfer still under way is cancelled again; true then, with the time to look
// again.
bool CancelsAgain(BackgroundReader* reader, uint32_t* waitMs) REQUIRES(reader->owner->lock) {
  if (!reader->hostTransfer || !reader->hostCancel) return false;
  IOHandler_CancelTransfer(reader->pipe);
  *waitMs = kCancelAgainMs;
  return true;
}

// Whether the thread stands aside for the host's reads, and if so how long it may sleep before it
// looks again. It looks every kStandAsideMs while the host reads in short reads, and sleeps
// through a long one, whose end wakes it.
bool StandsAside(BackgroundReader* reader, uint32_t* waitMs) REQUIRES(reader->owner->lock) {
  if (!reader->hostReading && !reader->hostReadEnded) return false;
  const uint32_t since = Sys_TickMs() - reader->hostReadMs;
  if (reader->hostReading) {
    reader->wakeAtReadEnd = since >= kStandAsideMs;
    *waitMs = reader->wakeAtReadEnd ? kLookAgainMs : kStandAsideMs - since;
    return true;
  }
  if (since >= kStandAsideMs) return false;
  *waitMs = kStandAsideMs - since;
  return true;
}

// Waits until the next transfer may start and gives its size; 0 when the session ends.
uint32_t AwaitTransfer(BackgroundReader* reader, IOHandler* pipe) {
  for (;;) {
    uint32_t waitMs = kLookAgainMs;
    {
      ACCESS_GUARD(reader);
      if (reader->stopRequested || reader->deviceLeft) return 0;
      const bool waits = CancelsAgain(reader, &waitMs) || reader->paused || reader->inTransfer ||
                         StandsAside(reader, &waitMs);
      const uint32_t size = waits ? 0 : NextTransferSize(reader);
      if (size != 0) {
        reader->inTransfer = true;
        return size;
      }
    }
    if (IOHandler_IsClosing(pipe)) return 0;
    Sys_EventWait(reader->room, waitMs);
  }
}

// Takes one transfer into the buffer: each packet's status bytes, then its data. Raises the
// armed events and gives the host's event to signal (none when there is nothing to signal).
void* Deliver(BackgroundReader* reader, const uint8_t* transfer, uint32_t got, uint32_t* appended) {
  ACCESS_GUARD(reader);
  reader->inTransfer = false;
  const InStatus old = reader->status;
  *appended = 0;
  // The comm events are fed once for the whole transfer: every packet's status pair summed in
  // order, and the bytes appended (the last *appended of the buffer, in at most two runs).
  CommStatusRun statuses{};
  // The decoder calls the lambdas here, under the lock; the analysis looks at them on their own.
  InTransfer_DecodeEach(
      transfer, got, reader->packetSize,
      [&](uint8_t modem, uint8_t line) NO_THREAD_SAFETY_ANALYSIS {
        reader->status = InStatus{modem, line, true};
        CommStatusRun_Add(&statuses, modem, line);
      },
      [&](const uint8_t* data, uint32_t length) NO_THREAD_SAFETY_ANALYSIS {
        // The transfer was sized to fit; a device that sends more is kept all the same.
        if (RingReserve(reader, reader->count + length)) {
          RingAppend(reader, data, length);
          *appended += length;
        }
      });
  CommBytes bytes{};
  if (*appended != 0) {
    const uint32_t at = (reader->head + reader->count - *appended) % reader->ringSize;
    const uint32_t run = *appended < reader->ringSize - at ? *appended : reader->ringSize - at;
    bytes = CommBytes{reader->ring + at, run, reader->ring, *appended - run, reader->count, reader->limit};
  }
  CommEvents_Feed(reader->commEvents, statuses, bytes);
  uint32_t raised = 0;
  if (*appended != 0) raised |= ReaderEventRxChar;
  if (statuses.packets != 0) {
    // A change or an error bit of a packet in the middle of the transfer counts as well.
    const uint8_t modemChanges = static_cast<uint8_t>((old.seen ? old.modem ^ statuses.firstModem : 0) |
                                                      statuses.modemChanges);
    const uint8_t lineRises = static_cast<uint8_t>((statuses.firstLine & ~old.line) | statuses.lineRises);
    if ((modemChanges & kModemLineBits) != 0) raised |= ReaderEventModemStatus;
    if ((lineRises & kLineErrorBits) != 0) raised |= ReaderEventLineStatus;
  }
  raised &= reader->eventMask;
  if (raised == 0) return nullptr;
  reader->events |= raised;
  if (reader->hostEvent != nullptr) reader->signalling.fetch_add(1);
  return reader->hostEvent;
}

// Whether a host read waits: it waited for the thread's transfer to end, and makes the next one
// itself once woken, even when this one brought no data.
bool HostReadsWait(BackgroundReader* reader) {
  ACCESS_GUARD(reader);
  return reader->hostReading;
}

// The thread's transfer failed: none is under way any more. Whether a host read waits.
bool EndThreadTransfer(BackgroundReader* reader) {
  ACCESS_GUARD(reader);
  reader->inTransfer = false;
  return reader->hostReading;
}

uint32_t ReaderMain(void* parameter) {
  auto* reader = static_cast<BackgroundReader*>(parameter);
  IOHandler* pipe = nullptr;
  uint32_t transferSize = 0;
  {
    ACCESS_GUARD(reader);
    pipe = reader->pipe;
    transferSize = reader->transferSize;
  }
  auto* transfer = static_cast<uint8_t*>(std::calloc(transferSize != 0 ? transferSize : 1, 1));
  while (transfer != nullptr) {
    const uint32_t size = AwaitTransfer(reader, pipe);
    if (size == 0) break;
    uint32_t got = 0;
    if (IOHandler_ReadInto(pipe, transfer, size, 0, &got) != ResultOk) {
      const bool left = Sys_LastErrorGet() == SYS_ERROR_DEVICE_NOT_CONNECTED;
      if (EndThreadTransfer(reader)) Sys_EventSet(reader->arrived);
      // A device that has left never answers this pipe again: the session ends now, not when
      // the platform reports the removal (a read under way returns, and its call finds the
      // device gone).
      if (IOHandler_IsClosing(pipe) || left) break;
      Sys_Sleep(kRetryAfterFailureMs);
      continue;
    }
    uint32_t appended = 0;
    if (void* hostEvent = Deliver(reader, transfer, got, &appended)) {
      Sys_HostEventSignal(hostEvent);
      reader->signalling.fetch_sub(1);
    }
    if (appended != 0 || HostReadsWait(reader)) Sys_EventSet(reader->arrived);
  }
  std::free(transfer);
  {
    ACCESS_GUARD(reader);
    reader->inTransfer = false;
    reader->pipe = nullptr;
  }
  IOHandler_Release(pipe);
  // A session asked to stop ended as Closed already; one that ends by itself lost its device.
  CommEvents_End(reader->commEvents, CommWaitEnd::DeviceLeft);
  reader->threadAlive.store(false);
  Sys_EventSet(reader->arrived);
  Sys_EventSet(reader->ended);
  return 0;
}

// A host read's transfer, when the thread stands aside and none is under way: waits at most
// waitMs (kNoTimeLimit: the driver's request timeout) and delivers what came as the thread does.
// False when the read must wait for the thread instead, or when reads were ended since `ends`
// (EndReads counts under the same lock, so that it either sees this transfer to cancel it or this
// transfer sees it and does not begin).
bool HostTransfer(BackgroundReader* reader, uint32_t waitMs, uint32_t ends) {
  IOHandler* pipe = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  {
    ACCESS_GUARD(reader);
    if (reader->stopRequested || reader->deviceLeft || reader->paused || reader->inTransfer ||
        reader->pipe == nullptr || reader->readEnds.load() != ends) {
      return false;
    }
    size = NextTransferSize(reader);
    buffer = reader->hostBuffer;
    if (size == 0 || size > reader->hostBufferSize) return false;
    pipe = reader->pipe;
    IOHandler_Retain(pipe);
    reader->inTransfer = true;
    reader->hostTransfer = true;
  }
  uint32_t got = 0;
  // A millisecond more than the read has left: a driver's timer may end a transfer a little early,
  // and the read must not look again before its time has passed.
  const uint32_t transferWaitMs = waitMs == kNoTimeLimit ? 0 : waitMs + 1;
  const bool read = IOHandler_ReadInto(pipe, buffer, size, transferWaitMs, &got) == ResultOk;
  const uint32_t error = read ? 0 : Sys_LastErrorGet();
  const bool ranOut = error == SYS_ERROR_WAIT_TIMEOUT;
  // As for the thread's transfer: the session ends now (the thread ends it).
  const bool left = error == SYS_ERROR_DEVICE_NOT_CONNECTED;
  uint32_t appended = 0;
  void* hostEvent = nullptr;
  if (read) {
    hostEvent = Deliver(reader, buffer, got, &appended);
  }
  {
    ACCESS_GUARD(reader);
    reader->inTransfer = false;
    reader->hostTransfer = false;
    reader->hostCancel = false;
    if (left) reader->deviceLeft = true;
  }
  IOHandler_Release(pipe);
  if (left) Sys_EventSet(reader->room);
  if (hostEvent != nullptr) {
    Sys_HostEventSignal(hostEvent);
    reader->signalling.fetch_sub(1);
  }
  // A transfer that failed otherwise is tried again after a while, as the thread does.
  if (!read && !ranOut && !left) Sys_EventWait(reader->arrived, waitMs < kRetryAfterFailureMs ? waitMs : kRetryAfterFailureMs);
  return true;
}

// Cancels a host read's transfer under way; the thread cancels it again until it has ended
// (a transfer on its way to the driver is not reached yet). Whether the thread is to be woken.
bool CancelHostTransfer(BackgroundReader* reader) REQUIRES(reader->owner->lock) {
  if (!reader->hostTransfer) return false;
  IOHandler_CancelTransfer(reader->pipe);
  reader->hostCancel = true;
  return true;
}

void AwaitSignals(BackgroundReader* reader) {
  while (reader->signalling.load() != 0) Sys_Sleep(1);
}

// The thread ends soon after its transfer returns: the processor is handed to it for a moment.
void AwaitThreadEnd(BackgroundReader* reader) {
  if (HandOverUntil([reader] { return !reader->threadAlive.load(); })) return;
  while (reader->threadAlive.load()) Sys_EventWait(reader->ended, kLookAgainMs);
}

}  // namespace

Result BackgroundReader_Start(USBDeviceInformation* device) {
  if (device == nullptr) return ResultMissing;
  BackgroundReader* reader = ObtainReader(device);
  if (reader == nullptr) return ResultNoMemory;
  AwaitThreadEnd(reader);
  IOHandler* pipe = MirelDevice_ReaderAcquire(device);
  uint32_t transferSize = 0;
  uint32_t packetSize = 0;
  if (pipe != nullptr) {
    ACCESS_GUARD(pipe);
    transferSize = pipe->transferSize;
    packetSize = pipe->packetSize;
  }
  {
    ACCESS_GUARD(reader);
    if (!RingReserve(reader, kReceiveBufferDefault) || !ReserveHostBuffer(reader, transferSize)) {
      IOHandler_Release(pipe);
      return ResultNoMemory;
    }
    reader->head = 0;
    reader->count = 0;
    reader->limit = kReceiveBufferDefault;
    reader->pipe = pipe;
    reader->transferSize = transferSize;
    reader->packetSize = packetSize;
    reader->status = InStatus{};
    reader->stopRequested = false;
    reader->deviceLeft = false;
    reader->paused = false;
    reader->inTransfer = false;
    reader->hostTransfer = false;
    reader->hostCancel = false;
    reader->hostReading = false;
    reader->hostReadEnded = false;
    reader->wakeAtReadEnd = false;
    reader->eventMask = 0;
    reader->hostEvent = nullptr;
    reader->events = 0;
  }
  CommEvents_Begin(reader->commEvents);
  if (pipe == nullptr) return ResultOk;
  reader->threadAlive.store(true);
  uint32_t id = 0;
  SysThread* thread = Sys_ThreadStart(ReaderMain, reader, &id);
  if (thread == nullptr) {
    {
      ACCESS_GUARD(reader);
      reader->pipe = nullptr;
    }
    reader->threadAlive.store(false);
    IOHandler_Release(pipe);
    CommEvents_End(reader->commEvents, CommWaitEnd::Closed);
    return ResultRefused;
  }
  Sys_ThreadRelease(thread);
  return ResultOk;
}

void BackgroundReader_RequestStop(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return;
  {
    ACCESS_GUARD(reader);
    reader->stopRequested = true;
    reader->eventMask = 0;
    reader->hostEvent = nullptr;
  }
  CommEvents_End(reader->commEvents, CommWaitEnd::Closed);
  Sys_EventSet(reader->room);
  Sys_EventSet(reader->arrived);  // a read under way ends with the session
  AwaitSignals(reader);
}

void BackgroundReader_AwaitEnd(USBDeviceInformation* device) {
  if (BackgroundReader* reader = ReaderOf(device)) AwaitThreadEnd(reader);
}

Result BackgroundReader_Read(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                             bool* ended, const uint32_t* endMark) {
  BackgroundReader* reader = ReaderOf(device);
  if (ended != nullptr) *ended = false;
  if (reader == nullptr || destination == nullptr) return ResultMissing;
  // Counted before the turn, so that EndReads also ends a read still waiting for it.
  const uint32_t ends = endMark != nullptr ? *endMark : reader->readEnds.load();
  Sys_MutexWait(reader->readTurn, SYS_INFINITE);
  const uint32_t start = Sys_TickMs();
  const uint32_t wanted = Buffer_FreeGet(destination);
  uint32_t last = start;
  uint32_t taken = 0;
  bool gone = false;  // the session ended (unplug, close)
  {
    ACCESS_GUARD(reader);
    reader->hostReading = true;
    reader->hostReadMs = start;
  }
  for (;;) {
    uint32_t moved = 0;
    bool running = false;
    bool madeRoom = false;  // for a thread that waits for room (it looks again by itself otherwise)
    {
      ACCESS_GUARD(reader);
      const bool full = NextTransferSize(reader) == 0;
      moved = RingTake(reader, destination, Buffer_FreeGet(destination));
      madeRoom = full && moved != 0;
      running = reader->threadAlive.load() && !reader->stopRequested;
    }
    const uint32_t now = Sys_TickMs();
    if (moved != 0) {
      taken += moved;
      last = now;
    }
    if (madeRoom) Sys_EventSet(reader->room);
    if (reader->readEnds.load() != ends) {
      if (ended != nullptr) *ended = true;
      break;
    }
    const ReadStep step = ReadDeadline_Next(deadline, {now - start, now - last, taken, wanted});
    if (step.done) break;
    if (!running) {
      gone = true;
      break;
    }
    if (!HostTransfer(reader, step.waitMs, ends)) {
      Sys_EventWait(reader->arrived, step.waitMs == kNoTimeLimit ? SYS_INFINITE : step.waitMs);
    }
  }
  bool wakeThread = false;
  {
    ACCESS_GUARD(reader);
    reader->hostReading = false;
    reader->hostReadEnded = true;
    reader->hostReadMs = Sys_TickMs();
    wakeThread = reader->wakeAtReadEnd;
    reader->wakeAtReadEnd = false;
  }
  if (wakeThread) Sys_EventSet(reader->room);
  Sys_MutexRelease(reader->readTurn);
  return gone && taken == 0 ? ResultNoBytes : ResultOk;
}

void BackgroundReader_EndReads(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return;
  bool cancelled = false;
  {
    ACCESS_GUARD(reader);
    reader->readEnds.fetch_add(1);
    cancelled = CancelHostTransfer(reader);
  }
  if (cancelled) Sys_EventSet(reader->room);
  Sys_EventSet(reader->arrived);
}

uint32_t BackgroundReader_ReadEndMark(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  return reader != nullptr ? reader->readEnds.load() : 0;
}

CommEvents* BackgroundReader_CommEvents(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  return reader != nullptr ? reader->commEvents : nullptr;
}

bool BackgroundReader_StatusGet(USBDeviceInformation* device, ReaderStatus* status) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr || status == nullptr) return false;
  ACCESS_GUARD(reader);
  status->queued = reader->count;
  status->modemStatus = reader->status.modem;
  status->lineStatus = reader->status.line;
  return true;
}

uint32_t BackgroundReader_TakeEvents(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return 0;
  ACCESS_GUARD(reader);
  const uint32_t events = reader->events;
  reader->events = 0;
  return events;
}

void BackgroundReader_Drop(USBDeviceInformation* device) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return;
  {
    ACCESS_GUARD(reader);
    reader->count = 0;
    reader->head = 0;
  }
  Sys_EventSet(reader->room);
}

void BackgroundReader_Pause(USBDeviceInformation* device, bool paused) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return;
  {
    ACCESS_GUARD(reader);
    reader->paused = paused;
    if (paused) CancelHostTransfer(reader);
  }
  Sys_EventSet(reader->room);
  if (!paused) {
    Sys_EventSet(reader->arrived);  // a read under way makes its transfers again
    return;
  }
  // The transfer under way lands in the buffer before the pause counts; a transfer that does not
  // end (a stalled pipe) is not waited for longer than kPauseWaitMs.
  const uint32_t start = Sys_TickMs();
  for (;;) {
    {
      ACCESS_GUARD(reader);
      if (!reader->inTransfer) return;
    }
    if (Sys_TickMs() - start >= kPauseWaitMs) return;
    Sys_Sleep(1);
  }
}

Result BackgroundReader_CapacitySet(USBDeviceInformation* device, uint32_t bytes) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return ResultMissing;
  {
    ACCESS_GUARD(reader);
    if (!RingReserve(reader, bytes)) return ResultNoMemory;
    reader->limit = bytes;
  }
  Sys_EventSet(reader->room);
  return ResultOk;
}

Result BackgroundReader_EventsArm(USBDeviceInformation* device, uint32_t mask, void* hostEvent) {
  BackgroundReader* reader = ReaderOf(device);
  if (reader == nullptr) return ResultMissing;
  {
    ACCESS_GUARD(reader);
    const bool armed = mask != 0 && hostEvent != nullptr;
    reader->eventMask = armed ? mask : 0;
    reader->hostEvent = armed ? hostEvent : nullptr;
  }
  AwaitSignals(reader);
  return ResultOk;
}
