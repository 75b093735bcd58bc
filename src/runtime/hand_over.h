// SPDX-License-Identifier: MIT
// Waiting a moment for a thread that the caller has just woken, before blocking on an event.
//
// The system usually queues a woken thread on the processor of the thread that woke it. A waker
// that then blocks pays for its own sleep and wake-up besides the woken thread's; one that gives
// its processor away lets the woken thread run at once and finds its work done when it gets the
// processor back. Worth it only where the woken thread has little left to do (a cancelled
// transfer that returns, a thread that ends); the caller blocks as before when the moment passes.
#pragma once
#include <chrono>
#include <thread>

// The longest a thread gives its processor away before it blocks: about two wake-ups of a
// thread on another processor.
constexpr std::chrono::microseconds kHandOverLimit{100};

// Gives the calling thread's processor to the threads ready to run until done() holds or
// kHandOverLimit has passed; whether done() held. Looks once before it yields, and yields at
// least once (a caller taken off its processor for longer than the limit still hands over).
template <class Done>
bool HandOverUntil(const Done& done) {
  if (done()) return true;
  const auto start = std::chrono::steady_clock::now();
  do {
    std::this_thread::yield();
    if (done()) return true;
  } while (std::chrono::steady_clock::now() - start < kHandOverLimit);
  return false;
}
