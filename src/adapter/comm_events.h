// SPDX-License-Identifier: MIT
// The comm events of an open device, as the Windows serial API has them (FT_W32_SetCommMask,
// FT_W32_WaitCommEvent) and D2XX's FT_SetWaitMask and FT_WaitOnMask: an event of the mask that
// occurs is kept until a wait takes it, with every other kept one; events outside the mask are
// not kept, and setting the mask drops what was kept. A wait ends when a kept event is there,
// when the mask is set again, when it is cancelled, or when the session ends (the handle closed,
// the device left). One wait at a time. Beside the events, the line errors since the last look
// (FT_W32_ClearCommError).
//
// The background reader feeds it once per IN transfer: the status pairs of all its packets (a
// CommStatusRun) and the data bytes it appended; the write side tells
// when its last byte went out. A modem line counts when it changes from one status pair to the
// next (the ring indicator when it comes on); a line error or a break counts when its bit
// becomes set, so that a device that repeats a bit in every packet reports it once.
//
// Threads: any. Everything is guarded by the record's own lock, which is never held while a
// caller's code runs; the wait sleeps on an event of its own.
#pragma once
#include <cstdint>
#include "runtime/class_support.h"

// The events, with the values of the Windows serial API.
enum : uint32_t {
  CommEventRxChar = 0x0001,     // a byte arrived
  CommEventRxFlag = 0x0002,     // the event character arrived
  CommEventTxEmpty = 0x0004,    // the last byte of a write went out
  CommEventCts = 0x0008,        // CTS changed
  CommEventDsr = 0x0010,        // DSR changed
  CommEventRlsd = 0x0020,       // RLSD (DCD) changed
  CommEventBreak = 0x0040,      // a break arrived
  CommEventErr = 0x0080,        // a line error: framing, overrun or parity
  CommEventRing = 0x0100,       // the ring indicator came on
  CommEventRx80Full = 0x0400,   // the receive buffer is 80 % full
};
// Every bit a mask may hold, those never raised included (printer error, two device events).
constexpr uint32_t kCommEventMaskBits = 0x1FFF;

// The line errors: the bits of the device's line-status byte, which are also the Windows serial
// API's CE_ values.
enum : uint32_t {
  CommErrorOverrun = 0x02,
  CommErrorParity = 0x04,
  CommErrorFrame = 0x08,
  CommErrorBreak = 0x10,
};

// How a wait ended.
enum class CommWaitEnd {
  Events,       // *events holds the kept events of the mask, which are then dropped
  MaskChanged,  // the mask was set during the wait; *events is 0
  TimedOut,     // nothing within the wait's limit
  Cancelled,    // CommEvents_Cancel
  Closed,       // the session ended with the handle closed
  DeviceLeft,   // the session ended with the device gone
  Busy,         // another wait is under way
  NoMask,       // the mask is 0, so nothing can end it
};

struct CommEvents;
extern const ClassDefinition CommEventsClass;

// A new instance, between sessions (a wait ends at once with Closed); none when memory runs out.
CommEvents* CommEvents_New();
void CommEvents_Destroy(CommEvents** events);

// A new session: mask 0, nothing kept, no line errors, no status pair seen yet, the event
// character 0.
void CommEvents_Begin(CommEvents* events);
// The session ends (why: Closed or DeviceLeft): a wait under way ends, and every wait until the
// next session ends at once, with `why` (the first one given, when it ends twice).
void CommEvents_End(CommEvents* events, CommWaitEnd why);

// Bits outside kCommEventMaskBits are the caller's to refuse.
void CommEvents_MaskSet(CommEvents* events, uint32_t mask);
uint32_t CommEvents_MaskGet(CommEvents* events);
void CommEvents_EventCharSet(CommEvents* events, uint8_t character);

// The status pairs at the front of a transfer's packets, in order, summed so that one feed
// raises what feeding them one by one would: modem status (0x10 CTS, 0x20 DSR, 0x40 RI, 0x80 DCD)
// and line status (the CommError bits).
struct CommStatusRun {
  uint32_t packets;                // 0: the rest means nothing
  uint8_t firstModem, firstLine;   // the first packet's pair
  uint8_t lastModem, lastLine;     // the last packet's pair
  uint8_t modemChanges;            // modem bits that changed from one packet to the next
  uint8_t modemRises;              // modem bits that came on from one packet to the next
  uint8_t lineRises;               // line bits that became set from one packet to the next
};
inline void CommStatusRun_Add(CommStatusRun* run, uint8_t modem, uint8_t line) {
  if (run->packets++ == 0) {
    run->firstModem = modem;
    run->firstLine = line;
  } else {
    run->modemChanges |= static_cast<uint8_t>(run->lastModem ^ modem);
    run->modemRises |= static_cast<uint8_t>(~run->lastModem & modem);
    run->lineRises |= static_cast<uint8_t>(~run->lastLine & line);
  }
  run->lastModem = modem;
  run->lastLine = line;
}

// Data bytes that arrived, in at most two runs (a receive buffer that wraps); queued and
// capacity: the receive buffer's level after them.
struct CommBytes {
  const uint8_t* first;
  uint32_t firstCount;
  const uint8_t* second;
  uint32_t secondCount;
  uint32_t queued;
  uint32_t capacity;
};

// One transfer's status pairs, then its data bytes, under one lock.
void CommEvents_Feed(CommEvents* events, const CommStatusRun& statuses, const CommBytes& bytes);
// The same for one status pair, and for data bytes alone.
void CommEvents_Status(CommEvents* events, uint8_t modemStatus, uint8_t lineStatus);
void CommEvents_Received(CommEvents* events, const uint8_t* bytes, uint32_t count, uint32_t queued,
                         uint32_t capacity);
// A write's last byte went out.
void CommEvents_TransmitEmpty(CommEvents* events);

// The line errors that occurred since the last call (CommError bits), dropped.
uint32_t CommEvents_TakeErrors(CommEvents* events);
// The same, left as they are.
uint32_t CommEvents_ErrorsGet(CommEvents* events);

// Where the cancels and the masks stand, for a wait that was asked for before it begins (an
// overlapped wait queued behind others): given to CommEvents_Wait, the wait also ends for a
// cancel or a mask that came after the marks were taken, before it began.
struct CommWaitMarks {
  uint32_t cancels;
  uint32_t masks;
};
CommWaitMarks CommEvents_Marks(CommEvents* events);  // {0, 0} for none

// Waits at most timeoutMs (0: only looks; SYS_INFINITE: no limit) for the wait to end; *taken
// receives the events (0 unless Events). A null instance or pointer gives NoMask. Without marks
// the wait counts from its start.
CommWaitEnd CommEvents_Wait(CommEvents* events, uint32_t* taken, uint32_t timeoutMs,
                            const CommWaitMarks* marks = nullptr);
// Ends a wait under way with Cancelled; a later wait is not affected (unless its marks are older).
void CommEvents_Cancel(CommEvents* events);
// Waits at most timeoutMs for the session's first status pair; whether it came.
bool CommEvents_AwaitStatus(CommEvents* events, uint32_t timeoutMs);
