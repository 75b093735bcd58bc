// SPDX-License-Identifier: MIT
// Who handles libusb's events, and how a thread waits for its own transfer.
//
// libusb lets one thread at a time handle the context's events (its events lock,
// libusb_lock_events); that thread runs the callback of every transfer that completes and of
// every hot-plug event. Here a thread that waits for its transfer handles the events itself
// whenever no other thread does, so that its completion wakes no other thread on the way; the
// other waiting threads sleep on a condition of their own, which only their own transfer's
// callback signals. When the handling thread's transfer is done, it hands the handling to the
// longest-waiting of them. While no transfer is waited for, the event thread (usb_context.cpp)
// sleeps in a poll of the context's own event sources, not of the devices': when libusb signals
// something there (a hot-plug event, a device being opened or closed) and no other thread handles
// events, it takes one pass of handling. A thread that finds the events lock held by libusb
// itself (libusb_close takes it for a moment) waits as libusb's documentation has it
// (libusb_wait_for_event) and tries again.
//
// No lock of the backend is held while a thread handles events or waits for its transfer: the
// callbacks take the backend's locks (the hot-plug callback the device table's).
#pragma once
#include <libusb.h>

#include <atomic>
#include <condition_variable>

namespace mirelusb {

class TransferWait {
 public:
  // Makes the transfer's callback end this wait (the transfer's callback and user_data).
  void Attach(libusb_transfer* transfer);
  // Waits until the attached transfer has ended, its callback run. Call it once the transfer is
  // submitted, from the thread that submitted it, with no lock of the backend held.
  void Wait(libusb_context* context);

 private:
  friend struct EventHandling;
  static void LIBUSB_CALL Ended(libusb_transfer* transfer);

  std::atomic<bool> done_{false};
  // Guarded by the event handling's lock:
  bool successor_ = false;       // handed the handling of events
  TransferWait* next_ = nullptr;  // in the line of waiting threads
  TransferWait* previous_ = nullptr;
  std::condition_variable wake_;
};

// The event thread's body: never returns.
void Events_Run(libusb_context* context);

}  // namespace mirelusb
