// SPDX-License-Identifier: MIT
// The comm events of an open device. See comm_events.h.
#include "adapter/comm_events.h"

#include <cstring>

#include "seam/kernel.h"

namespace {

const char kRevision[] = "comm_events.cpp 1.7.0";

constexpr uint8_t kModemCts = 0x10;
constexpr uint8_t kModemDsr = 0x20;
constexpr uint8_t kModemRing = 0x40;
constexpr uint8_t kModemDcd = 0x80;
constexpr uint8_t kLineErrors = CommErrorOverrun | CommErrorParity | CommErrorFrame;
constexpr uint8_t kLineBits = kLineErrors | CommErrorBreak;

}  // namespace

struct CommEvents {
  ObjectHeader* owner;
  SysEvent* wake;  // something a wait looks at changed
  // Under the record's lock:
  uint32_t mask;
  uint32_t kept;          // events of the mask that occurred since the last wait took them
  uint32_t errors;        // line errors since the last look
  uint32_t maskChanges;   // counts the masks set, so that a wait sees a new one
  uint8_t modemStatus;
  uint8_t lineStatus;
  bool haveStatus;
  uint8_t eventChar;
  bool waiting;
  uint32_t cancels;       // counts the calls of CommEvents_Cancel
  CommWaitMarks seen;     // the cancels and masks as the wait under way began (or its marks)
  CommWaitEnd ended;      // Events while a session runs, else why it ended
};

namespace {

void DestroyRecord(CommEvents** variable) {
  CommEvents* events = *variable;
  *variable = nullptr;
  Sys_EventClose(events->wake);
  Access_ReleaseInstance(events->owner);
}

// Keeps what the mask asks for, and wakes the wait when there is something to take.
void Raise(CommEvents* events, uint32_t occurred) {
  const uint32_t kept = occurred & events->mask;
  if (kept == 0) return;
  events->kept |= kept;
  Sys_EventSet(events->wake);
}

uint32_t ModemEvents(uint8_t before, uint8_t now) {
  const uint8_t changed = before ^ now;
  uint32_t occurred = 0;
  if ((changed & kModemCts) != 0) occurred |= CommEventCts;
  if ((changed & kModemDsr) != 0) occurred |= CommEventDsr;
  if ((changed & kModemDcd) != 0) occurred |= CommEventRlsd;
  if ((changed & now & kModemRing) != 0) occurred |= CommEventRing;
  return occurred;
}

// What the wait under way has come to; Events with nothing taken while it goes on.
CommWaitEnd Outcome(CommEvents* events, uint32_t* taken) {
  if (events->ended != CommWaitEnd::Events) return events->ended;
  if (events->maskChanges != events->seen.masks) return CommWaitEnd::MaskChanged;
  if (events->cancels != events->seen.cancels) return CommWaitEnd::Cancelled;
  *taken = events->kept;
  events->kept = 0;
  return CommWaitEnd::Events;
}

}  // namespace

const ClassDefinition CommEventsClass = {
    "CommEvents", kRevision, sizeof(CommEvents),
    nullptr, nullptr, SlotDestroy<CommEvents, CommEventsClass, DestroyRecord>, SlotNoText, nullptr,
    nullptr, SlotNoCopy, SlotNoText};

CommEvents* CommEvents_New() {
  ObjectHeader* header = Access_CreateInstance(&CommEventsClass);
  CommEvents* events = Access_RecordOf<CommEvents>(header, CommEventsClass);
  if (events == nullptr) return nullptr;
  events->wake = Sys_EventCreate();
  events->ended = CommWaitEnd::Closed;
  if (events->wake == nullptr) {
    CommEventsClass.destroy(&header);
    return nullptr;
  }
  return events;
}

void CommEvents_Destroy(CommEvents** events) {
  if (events != nullptr && *events != nullptr) DestroyRecord(events);
}

void CommEvents_Begin(CommEvents* events) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  events->mask = 0;
  events->kept = 0;
  events->errors = 0;
  events->haveStatus = false;
  events->modemStatus = 0;
  events->lineStatus = 0;
  events->eventChar = 0;
  events->ended = CommWaitEnd::Events;
}

void CommEvents_End(CommEvents* events, CommWaitEnd why) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  if (events->ended == CommWaitEnd::Events) events->ended = why;
  Sys_EventSet(events->wake);
}

void CommEvents_MaskSet(CommEvents* events, uint32_t mask) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  events->mask = mask;
  events->kept = 0;
  ++events->maskChanges;
  Sys_EventSet(events->wake);
}

uint32_t CommEvents_MaskGet(CommEvents* events) {
  if (events == nullptr) return 0;
  ACCESS_GUARD(events);
  return events->mask;
}

void CommEvents_EventCharSet(CommEvents* events, uint8_t character) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  events->eventChar = character;
}

void CommEvents_Feed(CommEvents* events, const CommStatusRun& statuses, const CommBytes& bytes) {
  if (events == nullptr) return;
  const uint32_t count = bytes.firstCount + bytes.secondCount;
  if (statuses.packets == 0 && count == 0) return;
  ACCESS_GUARD(events);
  uint32_t occurred = 0;
  if (statuses.packets != 0) {
    const uint8_t newLine =
        static_cast<uint8_t>(((statuses.firstLine & ~events->lineStatus) | statuses.lineRises) & kLineBits);
    if (events->haveStatus) occurred |= ModemEvents(events->modemStatus, statuses.firstModem);
    if ((statuses.modemChanges & kModemCts) != 0) occurred |= CommEventCts;
    if ((statuses.modemChanges & kModemDsr) != 0) occurred |= CommEventDsr;
    if ((statuses.modemChanges & kModemDcd) != 0) occurred |= CommEventRlsd;
    if ((statuses.modemRises & kModemRing) != 0) occurred |= CommEventRing;
    if ((newLine & kLineErrors) != 0) occurred |= CommEventErr;
    if ((newLine & CommErrorBreak) != 0) occurred |= CommEventBreak;
    events->errors |= newLine;
    events->modemStatus = statuses.lastModem;
    events->lineStatus = statuses.lastLine;
    if (!events->haveStatus) Sys_EventSet(events->wake);  // for CommEvents_AwaitStatus
    events->haveStatus = true;
  }
  if (count != 0) {
    occurred |= CommEventRxChar;
    // The scan only when the mask asks for it: nothing else looks at the event character.
    if ((events->mask & CommEventRxFlag) != 0 &&
        ((bytes.firstCount != 0 && std::memchr(bytes.first, events->eventChar, bytes.firstCount) != nullptr) ||
         (bytes.secondCount != 0 && std::memchr(bytes.second, events->eventChar, bytes.secondCount) != nullptr))) {
      occurred |= CommEventRxFlag;
    }
    if (uint64_t{bytes.queued} * 5 >= uint64_t{bytes.capacity} * 4) occurred |= CommEventRx80Full;
  }
  Raise(events, occurred);
}

void CommEvents_Status(CommEvents* events, uint8_t modemStatus, uint8_t lineStatus) {
  CommStatusRun run{};
  CommStatusRun_Add(&run, modemStatus, lineStatus);
  CommEvents_Feed(events, run, CommBytes{});
}

void CommEvents_Received(CommEvents* events, const uint8_t* bytes, uint32_t count, uint32_t queued,
                         uint32_t capacity) {
  if (bytes == nullptr) return;
  CommEvents_Feed(events, CommStatusRun{}, CommBytes{bytes, count, nullptr, 0, queued, capacity});
}

void CommEvents_TransmitEmpty(CommEvents* events) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  Raise(events, CommEventTxEmpty);
}

uint32_t CommEvents_ErrorsGet(CommEvents* events) {
  if (events == nullptr) return 0;
  ACCESS_GUARD(events);
  return events->errors;
}

uint32_t CommEvents_TakeErrors(CommEvents* events) {
  if (events == nullptr) return 0;
  ACCESS_GUARD(events);
  const uint32_t errors = events->errors;
  events->errors = 0;
  return errors;
}

CommWaitEnd CommEvents_Wait(CommEvents* events, uint32_t* taken, uint32_t timeoutMs, const CommWaitMarks* marks) {
  if (events == nullptr || taken == nullptr) return CommWaitEnd::NoMask;
  *taken = 0;
  {
    ACCESS_GUARD(events);
    if (events->ended != CommWaitEnd::Events) return events->ended;
    if (events->waiting) return CommWaitEnd::Busy;
    if (events->mask == 0) return CommWaitEnd::NoMask;
    events->waiting = true;
    events->seen = marks != nullptr ? *marks : CommWaitMarks{events->cancels, events->maskChanges};
  }
  const uint32_t start = Sys_TickMs();
  for (;;) {
    uint32_t waited = 0;
    {
      ACCESS_GUARD(events);
      CommWaitEnd outcome = Outcome(events, taken);
      waited = Sys_TickMs() - start;
      const bool goesOn = outcome == CommWaitEnd::Events && *taken == 0;
      if (goesOn && timeoutMs != SYS_INFINITE && waited >= timeoutMs) outcome = CommWaitEnd::TimedOut;
      if (!goesOn || outcome == CommWaitEnd::TimedOut) {
        events->waiting = false;
        return outcome;
      }
    }
    Sys_EventWait(events->wake, timeoutMs == SYS_INFINITE ? SYS_INFINITE : timeoutMs - waited);
  }
}

void CommEvents_Cancel(CommEvents* events) {
  if (events == nullptr) return;
  ACCESS_GUARD(events);
  ++events->cancels;
  Sys_EventSet(events->wake);
}

CommWaitMarks CommEvents_Marks(CommEvents* events) {
  if (events == nullptr) return {0, 0};
  ACCESS_GUARD(events);
  return {events->cancels, events->maskChanges};
}

bool CommEvents_AwaitStatus(CommEvents* events, uint32_t timeoutMs) {
  if (events == nullptr) return false;
  const uint32_t start = Sys_TickMs();
  for (;;) {
    uint32_t waited = 0;
    {
      ACCESS_GUARD(events);
      if (events->haveStatus) return true;
      waited = Sys_TickMs() - start;
      if (waited >= timeoutMs) return false;
    }
    Sys_EventWait(events->wake, timeoutMs - waited);
  }
}
