// SPDX-License-Identifier: MIT
#include "libusb/usb_events.h"

#include <poll.h>

#include <mutex>
#include <vector>

namespace mirelusb {

// Who holds, or is about to take, libusb's events lock: the state every waiting thread and the
// event thread share, and the line of threads waiting for another's handling.
struct EventHandling {
  enum class Handler { None, Caller, EventThread };

  std::mutex mutex;  // taken last: nothing is called while it is held
  Handler handler = Handler::None;
  TransferWait* first = nullptr;  // the longest-waiting thread
  TransferWait* last = nullptr;
  bool threadWaits = false;  // the event thread waits for the handling caller to let go
  std::condition_variable threadWake;

  static EventHandling& Get() {
    static EventHandling* events = new EventHandling;  // never destroyed: threads outlive main
    return *events;
  }

  void Line(TransferWait* wait) {
    wait->previous_ = last;
    wait->next_ = nullptr;
    (last ? last->next_ : first) = wait;
    last = wait;
  }
  void Unline(TransferWait* wait) {
    (wait->previous_ ? wait->previous_->next_ : first) = wait->next_;
    (wait->next_ ? wait->next_->previous_ : last) = wait->previous_;
    wait->next_ = wait->previous_ = nullptr;
  }

  // Under the lock: the handling thread lets go; the longest-waiting thread takes over, or, when
  // none waits, the event thread may.
  void PassOn() {
    handler = Handler::None;
    if (first != nullptr) {
      first->successor_ = true;
      handler = Handler::Caller;  // taken for it: later callers line up behind
      first->wake_.notify_one();
    } else if (threadWaits) {
      threadWake.notify_one();
    }
  }
};

namespace {

using Handler = EventHandling::Handler;

// How long one poll of a handling thread may sleep; any completion, cancel or signal of libusb
// ends it sooner.
timeval kHandlingPoll{10, 0};
timeval kNoWait{0, 0};

// libusb itself holds the events lock (libusb_close, for one): waits until it lets go, or an
// event came, as libusb's documentation has it.
void AwaitLibusbHandler(libusb_context* context) {
  libusb_lock_event_waiters(context);
  if (libusb_event_handler_active(context)) libusb_wait_for_event(context, nullptr);
  libusb_unlock_event_waiters(context);
}

// The context's own event sources (libusb's signal of hot-plug events, of devices opened or
// closed, and its timer), as libusb lists them before any device is open.
std::vector<pollfd> OwnEventSources(libusb_context* context) {
  std::vector<pollfd> sources;
  const libusb_pollfd** listed = libusb_get_pollfds(context);
  for (const libusb_pollfd** p = listed; p != nullptr && *p != nullptr; ++p)
    sources.push_back(pollfd{(*p)->fd, (*p)->events, 0});
  libusb_free_pollfds(listed);
  return sources;
}

}  // namespace

void TransferWait::Attach(libusb_transfer* transfer) {
  transfer->callback = Ended;
  transfer->user_data = this;
}

void LIBUSB_CALL TransferWait::Ended(libusb_transfer* transfer) {
  auto* wait = static_cast<TransferWait*>(transfer->user_data);
  std::lock_guard<std::mutex> lock(EventHandling::Get().mutex);
  wait->done_.store(true);
  wait->wake_.notify_one();
}

void TransferWait::Wait(libusb_context* context) {
  EventHandling& events = EventHandling::Get();
  std::unique_lock<std::mutex> lock(events.mutex);
  for (;;) {
    if (done_.load()) {
      if (successor_) {
        successor_ = false;
        events.PassOn();
      }
      return;
    }
    if (successor_ || events.handler == Handler::None) {
      successor_ = false;
      events.handler = Handler::Caller;
      lock.unlock();
      if (libusb_try_lock_events(context) == 0) {
        while (!done_.load() && libusb_event_handling_ok(context)) libusb_handle_events_locked(context, &kHandlingPoll);
        libusb_unlock_events(context);
      } else {
        AwaitLibusbHandler(context);
      }
      lock.lock();
      events.PassOn();
      continue;
    }
    events.Line(this);
    wake_.wait(lock, [this] { return done_.load() || successor_; });
    events.Unline(this);
  }
}

void Events_Run(libusb_context* context) {
  std::vector<pollfd> sources = OwnEventSources(context);
  EventHandling& events = EventHandling::Get();
  std::unique_lock<std::mutex> lock(events.mutex);
  for (;;) {
    lock.unlock();
    for (pollfd& source : sources) source.revents = 0;
    poll(sources.data(), sources.size(), -1);
    lock.lock();
    if (events.handler != Handler::None) {
      // The handling thread sees the same signal; once it lets go, look again.
      events.threadWaits = true;
      events.threadWake.wait(lock, [&events] { return events.handler == Handler::None; });
      events.threadWaits = false;
      continue;
    }
    events.handler = Handler::EventThread;
    lock.unlock();
    libusb_lock_events(context);
    const bool handled = libusb_event_handling_ok(context) != 0;
    if (handled) libusb_handle_events_locked(context, &kNoWait);
    libusb_unlock_events(context);
    if (!handled) AwaitLibusbHandler(context);
    lock.lock();
    events.PassOn();
  }
}

}  // namespace mirelusb
