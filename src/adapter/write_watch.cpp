// SPDX-License-Identifier: MIT
// The watch over the full profile's pipe writes. See write_watch.h.
//
// Threads: the writing host threads (Begin, Stop, Finish), a host thread ending writes
// (EndWrites) and the watch's own thread. The list of entries and the thread's plan are guarded
// by one mutex of the process, made at the first use; the thread, once started, lives as long as
// the process (the libraries stay loaded), asleep while no write needs it.
#include "adapter/write_watch.h"

#include <atomic>
#include <utility>
#include <vector>

#include "adapter/read_deadline.h"
#include "seam/kernel.h"
#include "usbio/io_handler.h"

namespace {

constexpr uint32_t kCancelAgainMs = 1;  // how soon a stopped write's pipe is cancelled again

struct Watch {
  SysMutex* lock;
  SysEvent* wake;        // the plan changed: the thread looks again
  WriteWatchEntry* entries;
  bool threadStarted;
  bool planned;          // the thread will look again by plannedMs
  uint32_t plannedMs;
  // Each device's count of WriteWatch_EndWrites, from its first (devices live for the process).
  std::vector<std::pair<USBDeviceInformation*, uint32_t>> ends;
};

std::atomic<Watch*> theWatch{nullptr};

Watch* WatchGet() {
  Watch* watch = theWatch.load(std::memory_order_acquire);
  if (watch != nullptr) return watch;
  auto* made = new Watch{Sys_MutexCreate(), Sys_EventCreate(), nullptr, false, false, 0, {}};
  if (made->lock == nullptr || made->wake == nullptr) {
    Sys_MutexClose(made->lock);
    Sys_EventClose(made->wake);
    delete made;
    return nullptr;
  }
  if (!theWatch.compare_exchange_strong(watch, made, std::memory_order_acq_rel)) {
    Sys_MutexClose(made->lock);
    Sys_EventClose(made->wake);
    delete made;
    return watch;
  }
  return made;
}

// Under the lock: marks the writes whose limit passed, cancels the pipe of every stopped one,
// and gives how long the thread may sleep.
uint32_t Look(Watch* watch) {
  const uint32_t now = Sys_TickMs();
  uint32_t sleepMs = SYS_INFINITE;
  for (WriteWatchEntry* entry = watch->entries; entry != nullptr; entry = entry->next) {
    if (entry->stop == WriteStop::None && entry->limitMs != kNoTimeLimit) {
      const uint32_t spent = now - entry->startMs;
      if (spent >= entry->limitMs) {
        entry->stop = WriteStop::TimeLimit;
      } else if (entry->limitMs - spent < sleepMs) {
        sleepMs = entry->limitMs - spent;
      }
    }
    if (entry->stop != WriteStop::None) {
      IOHandler_CancelTransfer(entry->writer);
      sleepMs = kCancelAgainMs;
    }
  }
  watch->planned = sleepMs != SYS_INFINITE;
  watch->plannedMs = now + sleepMs;
  return sleepMs;
}

uint32_t WatchMain(void* parameter) {
  auto* watch = static_cast<Watch*>(parameter);
  for (;;) {
    Sys_MutexWait(watch->lock, SYS_INFINITE);
    const uint32_t sleepMs = Look(watch);
    Sys_MutexRelease(watch->lock);
    Sys_EventWait(watch->wake, sleepMs);
  }
}

// Under the lock: makes sure the thread runs and looks again by dueMs from now.
void WakeBy(Watch* watch, uint32_t dueMs) {
  if (!watch->threadStarted) {
    uint32_t id = 0;
    SysThread* thread = Sys_ThreadStart(WatchMain, watch, &id);
    if (thread == nullptr) return;  // the limit then goes unwatched; the driver's timeout stays
    Sys_ThreadRelease(thread);
    watch->threadStarted = true;
    return;  // its first look comes at once
  }
  const uint32_t now = Sys_TickMs();
  if (watch->planned && static_cast<int32_t>(watch->plannedMs - (now + dueMs)) <= 0) return;
  watch->planned = true;
  watch->plannedMs = now + dueMs;
  Sys_EventSet(watch->wake);
}

// Under the lock: the device's count of ends, or none before its first.
uint32_t* EndsOf(Watch* watch, USBDeviceInformation* device) {
  for (auto& ends : watch->ends) {
    if (ends.first == device) return &ends.second;
  }
  return nullptr;
}

}  // namespace

void WriteWatch_Begin(WriteWatchEntry* entry, USBDeviceInformation* device, IOHandler* writer, uint32_t limitMs,
                      const uint32_t* endMark) {
  *entry = WriteWatchEntry{device, writer, Sys_TickMs(), limitMs, WriteStop::None, nullptr};
  Watch* watch = WatchGet();
  if (watch == nullptr) return;
  Sys_MutexWait(watch->lock, SYS_INFINITE);
  const uint32_t* ends = EndsOf(watch, device);
  if (endMark != nullptr && (ends != nullptr ? *ends : 0) != *endMark) entry->stop = WriteStop::Ended;
  entry->next = watch->entries;
  watch->entries = entry;
  if (limitMs != kNoTimeLimit) WakeBy(watch, limitMs);
  Sys_MutexRelease(watch->lock);
}

WriteStop WriteWatch_Stop(WriteWatchEntry* entry) {
  Watch* watch = theWatch.load(std::memory_order_acquire);
  if (watch == nullptr) return WriteStop::None;
  Sys_MutexWait(watch->lock, SYS_INFINITE);
  if (entry->stop == WriteStop::None && entry->limitMs != kNoTimeLimit &&
      Sys_TickMs() - entry->startMs >= entry->limitMs) {
    entry->stop = WriteStop::TimeLimit;
  }
  const WriteStop stop = entry->stop;
  Sys_MutexRelease(watch->lock);
  return stop;
}

WriteStop WriteWatch_Finish(WriteWatchEntry* entry) {
  const WriteStop stop = WriteWatch_Stop(entry);
  Watch* watch = theWatch.load(std::memory_order_acquire);
  if (watch == nullptr) return stop;
  Sys_MutexWait(watch->lock, SYS_INFINITE);
  for (WriteWatchEntry** at = &watch->entries; *at != nullptr; at = &(*at)->next) {
    if (*at == entry) {
      *at = entry->next;
      break;
    }
  }
  Sys_MutexRelease(watch->lock);
  return stop;
}

void WriteWatch_EndWrites(USBDeviceInformation* device) {
  Watch* watch = WatchGet();
  if (watch == nullptr) return;
  Sys_MutexWait(watch->lock, SYS_INFINITE);
  if (uint32_t* ends = EndsOf(watch, device)) {
    ++*ends;
  } else {
    watch->ends.emplace_back(device, 1);
  }
  bool any = false;
  for (WriteWatchEntry* entry = watch->entries; entry != nullptr; entry = entry->next) {
    if (entry->device != device || entry->stop != WriteStop::None) continue;
    entry->stop = WriteStop::Ended;
    IOHandler_CancelTransfer(entry->writer);
    any = true;
  }
  if (any) WakeBy(watch, kCancelAgainMs);
  Sys_MutexRelease(watch->lock);
}

uint32_t WriteWatch_EndMark(USBDeviceInformation* device) {
  Watch* watch = WatchGet();
  if (watch == nullptr) return 0;
  Sys_MutexWait(watch->lock, SYS_INFINITE);
  const uint32_t* ends = EndsOf(watch, device);
  const uint32_t mark = ends != nullptr ? *ends : 0;
  Sys_MutexRelease(watch->lock);
  return mark;
}
