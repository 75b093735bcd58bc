// SPDX-License-Identifier: MIT
// The comm events of an open device: which inputs raise which events, what the mask keeps, the
// line errors since the last look, and every way a wait ends.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "adapter/comm_events.h"
#include "seam/kernel.h"

namespace {

constexpr uint8_t kCts = 0x10, kDsr = 0x20, kRing = 0x40, kDcd = 0x80;
constexpr uint32_t kAll = kCommEventMaskBits;

// A wait without limit on a thread of its own. The test's thread looks whether it is under way
// with waits of its own that only look (a second wait meets the first), and one of those may
// come first: the waiter then meets it and begins again, as a host whose wait was refused would.
CommWaitEnd WaitPastProbes(CommEvents* events, uint32_t* taken) {
  CommWaitEnd outcome = CommWaitEnd::Busy;
  while (outcome == CommWaitEnd::Busy) outcome = CommEvents_Wait(events, taken, SYS_INFINITE);
  return outcome;
}

// Data bytes arriving, with the receive buffer's level after them.
void Bytes(CommEvents* e, std::vector<uint8_t> bytes, uint32_t queued = 1, uint32_t capacity = 100) {
  CommEvents_Received(e, bytes.data(), static_cast<uint32_t>(bytes.size()), queued, capacity);
}

class CommEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_ = CommEvents_New();
    ASSERT_NE(events_, nullptr);
    CommEvents_Begin(events_);
  }
  void TearDown() override { CommEvents_Destroy(&events_); }

  // What a wait takes at once: the kept events, or 0 when it would have to wait.
  uint32_t Kept() {
    uint32_t taken = 0xDEAD;
    const CommWaitEnd end = CommEvents_Wait(events_, &taken, 0);
    EXPECT_TRUE(end == CommWaitEnd::Events || end == CommWaitEnd::TimedOut);
    return end == CommWaitEnd::Events ? taken : 0;
  }

  CommEvents* events_ = nullptr;
};

struct InputCase {
  const char* name;
  std::function<void(CommEvents*)> input;  // after a first status pair of CTS and DSR on
  uint32_t events;
  uint32_t errors;
};

const InputCase kInputs[] = {
    {"the same status again", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr, 0); }, 0, 0},
    {"CTS drops", [](CommEvents* e) { CommEvents_Status(e, kDsr, 0); }, CommEventCts, 0},
    {"DSR drops", [](CommEvents* e) { CommEvents_Status(e, kCts, 0); }, CommEventDsr, 0},
    {"DCD comes", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr | kDcd, 0); }, CommEventRlsd, 0},
    {"ring comes", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr | kRing, 0); }, CommEventRing, 0},
    {"ring goes: no event",
     [](CommEvents* e) {
       CommEvents_Status(e, kCts | kDsr | kRing, 0);
       uint32_t ignored = 0;
       CommEvents_Wait(e, &ignored, 0);
       CommEvents_Status(e, kCts | kDsr, 0);
     },
     0, 0},
    {"overrun", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr, 0x02); }, CommEventErr, CommErrorOverrun},
    {"parity and framing", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr, 0x0C); }, CommEventErr,
     CommErrorParity | CommErrorFrame},
    {"break", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr, 0x10); }, CommEventBreak, CommErrorBreak},
    {"an error bit repeated counts once",
     [](CommEvents* e) {
       CommEvents_Status(e, kCts | kDsr, 0x08);
       CommEvents_TakeErrors(e);
       uint32_t ignored = 0;
       CommEvents_Wait(e, &ignored, 0);
       CommEvents_Status(e, kCts | kDsr, 0x08);
     },
     0, 0},
    {"an error bit that comes back counts again",
     [](CommEvents* e) {
       CommEvents_Status(e, kCts | kDsr, 0x08);
       CommEvents_TakeErrors(e);
       uint32_t ignored = 0;
       CommEvents_Wait(e, &ignored, 0);
       CommEvents_Status(e, kCts | kDsr, 0);
       CommEvents_Status(e, kCts | kDsr, 0x08);
     },
     CommEventErr, CommErrorFrame},
    {"transmit and holding bits are no errors", [](CommEvents* e) { CommEvents_Status(e, kCts | kDsr, 0x60); }, 0, 0},
    {"bytes", [](CommEvents* e) { Bytes(e, {1, 2, 3}); }, CommEventRxChar, 0},
    {"no bytes", [](CommEvents* e) { Bytes(e, {}); }, 0, 0},
    {"the event character", [](CommEvents* e) {
       CommEvents_EventCharSet(e, '\n');
       Bytes(e, {'a', '\n', 'b'});
     }, CommEventRxChar | CommEventRxFlag, 0},
    {"the buffer 80 % full", [](CommEvents* e) { Bytes(e, {1}, 80, 100); }, CommEventRxChar | CommEventRx80Full, 0},
    {"the buffer below 80 %", [](CommEvents* e) { Bytes(e, {1}, 79, 100); }, CommEventRxChar, 0},
    {"the last byte went out", [](CommEvents* e) { CommEvents_TransmitEmpty(e); }, CommEventTxEmpty, 0},
};

}  // namespace

TEST_F(CommEventsTest, EachInputRaisesItsEventsAndErrors) {
  for (const InputCase& c : kInputs) {
    SCOPED_TRACE(c.name);
    CommEvents_Begin(events_);
    CommEvents_MaskSet(events_, kAll);
    CommEvents_Status(events_, kCts | kDsr, 0);
    c.input(events_);
    EXPECT_EQ(Kept(), c.events);
    EXPECT_EQ(CommEvents_TakeErrors(events_), c.errors);
    EXPECT_EQ(CommEvents_TakeErrors(events_), 0u) << "errors are taken once";
  }
}

// One transfer's packets fed at once raise what feeding them one by one raises: an error bit or a
// line change of a middle packet counts, the lines end as the last packet leaves them.
struct TransferCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint8_t>> packets;  // modem and line status, after CTS and DSR on
  uint32_t events;
  uint32_t errors;
};

const TransferCase kTransfers[] = {
    {"an error only in a middle packet", {{kCts | kDsr, 0}, {kCts | kDsr, 0x04}, {kCts | kDsr, 0}}, CommEventErr,
     CommErrorParity},
    {"errors of different packets", {{kCts | kDsr, 0x02}, {kCts | kDsr, 0}, {kCts | kDsr, 0x18}},
     CommEventErr | CommEventBreak, CommErrorOverrun | CommErrorFrame | CommErrorBreak},
    {"CTS drops and comes back", {{kCts | kDsr, 0}, {kDsr, 0}, {kCts | kDsr, 0}}, CommEventCts, 0},
    {"a ring pulse", {{kCts | kDsr, 0}, {kCts | kDsr | kRing, 0}, {kCts | kDsr, 0}}, CommEventRing, 0},
    {"DCD comes with the first packet", {{kCts | kDsr | kDcd, 0}, {kCts | kDsr | kDcd, 0}}, CommEventRlsd, 0},
    {"nothing changes", {{kCts | kDsr, 0}, {kCts | kDsr, 0}}, 0, 0},
};

TEST_F(CommEventsTest, ATransferFedAtOnceRaisesWhatItsPacketsOneByOneWould) {
  CommEvents* oneByOne = CommEvents_New();
  ASSERT_NE(oneByOne, nullptr);
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(c.name);
    CommStatusRun run{};
    for (CommEvents* e : {events_, oneByOne}) {
      CommEvents_Begin(e);
      CommEvents_MaskSet(e, kAll);
      CommEvents_Status(e, kCts | kDsr, 0);
    }
    for (const auto& packet : c.packets) {
      CommStatusRun_Add(&run, packet.first, packet.second);
      CommEvents_Status(oneByOne, packet.first, packet.second);
    }
    CommEvents_Feed(events_, run, CommBytes{});
    uint32_t taken = 0;
    EXPECT_EQ(CommEvents_Wait(oneByOne, &taken, 0), c.events != 0 ? CommWaitEnd::Events : CommWaitEnd::TimedOut);
    EXPECT_EQ(taken, c.events);
    EXPECT_EQ(Kept(), c.events);
    EXPECT_EQ(CommEvents_TakeErrors(oneByOne), c.errors);
    EXPECT_EQ(CommEvents_TakeErrors(events_), c.errors);
    // Where the lines were left: a CTS drop after the transfer is a change for both.
    CommEvents_Status(events_, c.packets.back().first ^ kCts, c.packets.back().second);
    EXPECT_EQ(Kept() & CommEventCts, uint32_t{CommEventCts});
  }
  CommEvents_Destroy(&oneByOne);
}

// The bytes of a transfer come in two runs where the receive buffer wraps: the event character
// counts in either, and only when the mask asks for it.
TEST_F(CommEventsTest, TheEventCharacterCountsInEitherRunOfATransfersBytes) {
  const uint8_t before[] = {'a', 'b'}, after[] = {'c', '\n'};
  CommEvents_EventCharSet(events_, '\n');
  CommEvents_MaskSet(events_, kAll);
  CommEvents_Feed(events_, CommStatusRun{}, CommBytes{before, 2, after, 2, 4, 100});
  EXPECT_EQ(Kept(), uint32_t{CommEventRxChar | CommEventRxFlag});
  CommEvents_Feed(events_, CommStatusRun{}, CommBytes{after, 2, before, 2, 4, 100});
  EXPECT_EQ(Kept(), uint32_t{CommEventRxChar | CommEventRxFlag});
  CommEvents_Feed(events_, CommStatusRun{}, CommBytes{before, 2, before, 2, 4, 100});
  EXPECT_EQ(Kept(), uint32_t{CommEventRxChar});
  CommEvents_MaskSet(events_, CommEventRxFlag);
  CommEvents_Feed(events_, CommStatusRun{}, CommBytes{before, 2, after, 2, 4, 100});
  EXPECT_EQ(Kept(), uint32_t{CommEventRxFlag});
}

// The first status pair of a session is where the lines start: it raises no line event.
TEST_F(CommEventsTest, TheFirstStatusOfASessionIsNoChange) {
  CommEvents_MaskSet(events_, kAll);
  CommEvents_Status(events_, kCts | kDsr | kDcd, 0);
  EXPECT_EQ(Kept(), 0u);
  CommEvents_Status(events_, kDsr | kDcd, 0);
  EXPECT_EQ(Kept(), uint32_t{CommEventCts});
}

TEST_F(CommEventsTest, TheMaskKeepsOnlyItsEventsAndANewMaskDropsThem) {
  CommEvents_MaskSet(events_, CommEventRxChar | CommEventTxEmpty);
  EXPECT_EQ(CommEvents_MaskGet(events_), uint32_t{CommEventRxChar | CommEventTxEmpty});
  CommEvents_Status(events_, kCts, 0);
  CommEvents_Status(events_, 0, 0x02);
  EXPECT_EQ(Kept(), 0u) << "CTS and the error are not in the mask";
  EXPECT_EQ(CommEvents_TakeErrors(events_), uint32_t{CommErrorOverrun}) << "errors are kept whatever the mask";
  Bytes(events_, {1});
  CommEvents_TransmitEmpty(events_);
  CommEvents_TransmitEmpty(events_);
  EXPECT_EQ(Kept(), uint32_t{CommEventRxChar | CommEventTxEmpty}) << "kept events are taken together";
  EXPECT_EQ(Kept(), 0u) << "and once";
  Bytes(events_, {1});
  CommEvents_MaskSet(events_, CommEventRxChar);
  EXPECT_EQ(Kept(), 0u) << "setting the mask drops what was kept";
  CommEvents_Begin(events_);
  EXPECT_EQ(CommEvents_MaskGet(events_), 0u) << "a session begins without a mask";
}

TEST_F(CommEventsTest, AWaitWithoutAMaskOrBesideAnotherEndsAtOnce) {
  uint32_t taken = 0xDEAD;
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE), CommWaitEnd::NoMask);
  EXPECT_EQ(taken, 0u);
  CommEvents_MaskSet(events_, CommEventRxChar);
  std::thread waiter([&] {
    uint32_t mine = 0;
    EXPECT_EQ(WaitPastProbes(events_, &mine), CommWaitEnd::Events);
    EXPECT_EQ(mine, uint32_t{CommEventRxChar});
  });
  // The second wait meets the first once it is under way.
  CommWaitEnd second = CommWaitEnd::TimedOut;
  for (int i = 0; i < 5000 && second != CommWaitEnd::Busy; ++i) {
    second = CommEvents_Wait(events_, &taken, 0);
    if (second != CommWaitEnd::Busy) Sys_Sleep(1);
  }
  EXPECT_EQ(second, CommWaitEnd::Busy);
  Bytes(events_, {7});
  waiter.join();
}

namespace {

struct EndCase {
  const char* name;
  std::function<void(CommEvents*)> end;
  CommWaitEnd outcome;
  uint32_t events;
};

const EndCase kEnds[] = {
    {"an event of the mask", [](CommEvents* e) { Bytes(e, {'x'}); }, CommWaitEnd::Events, CommEventRxChar},
    {"a new mask", [](CommEvents* e) { CommEvents_MaskSet(e, CommEventCts); }, CommWaitEnd::MaskChanged, 0},
    {"mask 0", [](CommEvents* e) { CommEvents_MaskSet(e, 0); }, CommWaitEnd::MaskChanged, 0},
    {"cancelled", [](CommEvents* e) { CommEvents_Cancel(e); }, CommWaitEnd::Cancelled, 0},
    {"the handle closed", [](CommEvents* e) { CommEvents_End(e, CommWaitEnd::Closed); }, CommWaitEnd::Closed, 0},
    {"the device left", [](CommEvents* e) { CommEvents_End(e, CommWaitEnd::DeviceLeft); }, CommWaitEnd::DeviceLeft,
     0},
};

}  // namespace

// A wait under way ends with each of these, however long it would have waited.
TEST_F(CommEventsTest, AWaitEndsOnAnEventANewMaskACancelOrTheEndOfTheSession) {
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.name);
    CommEvents_Begin(events_);
    CommEvents_MaskSet(events_, CommEventRxChar);
    uint32_t taken = 0xDEAD;
    CommWaitEnd outcome = CommWaitEnd::NoMask;
    std::thread waiter([&] { outcome = WaitPastProbes(events_, &taken); });
    // Wait for the wait to be under way: a second one meets it. Bounded, so that a wait that
    // ended by itself fails the case instead of leaving this loop looking for ever.
    uint32_t ignored = 0;
    CommWaitEnd probe = CommWaitEnd::TimedOut;
    for (int look = 0; look < 5000 && probe != CommWaitEnd::Busy; ++look) {
      probe = CommEvents_Wait(events_, &ignored, 0);
      if (probe != CommWaitEnd::Busy) Sys_Sleep(1);
    }
    EXPECT_EQ(probe, CommWaitEnd::Busy) << "the wait ended before anything ended it";
    c.end(events_);
    waiter.join();
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(taken, c.events);
  }
}

TEST_F(CommEventsTest, AfterTheSessionEndsEveryWaitEndsAtOnceUntilTheNext) {
  CommEvents_MaskSet(events_, CommEventRxChar);
  CommEvents_End(events_, CommWaitEnd::DeviceLeft);
  uint32_t taken = 0;
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE), CommWaitEnd::DeviceLeft);
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE), CommWaitEnd::DeviceLeft);
  CommEvents_Cancel(events_);  // no wait under way: the next is not cancelled
  CommEvents_Begin(events_);
  CommEvents_MaskSet(events_, CommEventRxChar);
  EXPECT_EQ(CommEvents_Wait(events_, &taken, 20), CommWaitEnd::TimedOut);
  CommEvents_Destroy(&events_);
  CommEvents* fresh = CommEvents_New();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(CommEvents_Wait(fresh, &taken, SYS_INFINITE), CommWaitEnd::Closed) << "no session yet";
  CommEvents_Destroy(&fresh);
}

// A wait asked for earlier (an overlapped wait queued behind others) carries the marks of that
// moment: a cancel or a mask that came between ends it as it begins.
TEST_F(CommEventsTest, AWaitWithOlderMarksEndsForWhatCameSince) {
  CommEvents_MaskSet(events_, CommEventRxChar);
  CommWaitMarks marks = CommEvents_Marks(events_);
  CommEvents_Cancel(events_);
  uint32_t taken = 0xDEAD;
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE, &marks), CommWaitEnd::Cancelled);
  marks = CommEvents_Marks(events_);
  CommEvents_MaskSet(events_, CommEventCts);
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE, &marks), CommWaitEnd::MaskChanged);
  marks = CommEvents_Marks(events_);
  EXPECT_EQ(CommEvents_Wait(events_, &taken, 0, &marks), CommWaitEnd::TimedOut) << "nothing came since";
}

// The first end of a session is its reason: a close that the thread's own end follows stays a close.
TEST_F(CommEventsTest, TheSessionKeepsTheReasonItFirstEndedWith) {
  CommEvents_MaskSet(events_, CommEventRxChar);
  CommEvents_End(events_, CommWaitEnd::Closed);
  CommEvents_End(events_, CommWaitEnd::DeviceLeft);
  uint32_t taken = 0;
  EXPECT_EQ(CommEvents_Wait(events_, &taken, SYS_INFINITE), CommWaitEnd::Closed);
}

TEST_F(CommEventsTest, TheFirstStatusOfASessionIsAwaited) {
  EXPECT_FALSE(CommEvents_AwaitStatus(events_, 20));
  std::thread device([&] { CommEvents_Status(events_, kCts, 0); });
  EXPECT_TRUE(CommEvents_AwaitStatus(events_, SYS_INFINITE));
  device.join();
  EXPECT_TRUE(CommEvents_AwaitStatus(events_, 0));
  CommEvents_Begin(events_);
  EXPECT_FALSE(CommEvents_AwaitStatus(events_, 0)) << "a new session waits for its own";
}
