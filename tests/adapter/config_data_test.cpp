// SPDX-License-Identifier: MIT
// The serial configuration record: accepted rates and their divisors, defaults, the write gap
// after a read, the wait before a write, comparison and copies.
#include <gtest/gtest.h>

#include "adapter/mirel_config_data.h"

namespace {

// Exercises a serial settings record through its plain functions and through the Init, Compare,
// Copy, Clean and Destroy slots of its object header. The fixture holds two views of one object:
// header_ reaches the slots, config_ the fields, and destroying config_ releases both. Rate and
// read end time work together: storing a read's end adds a gap derived from the rate stored at
// that moment, and WaitForWrite later holds a write back until that time. Hence the rate has to be
// set before the end time.
class ConfigDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    header_ = MirelConfigData_New();
    config_ = MirelConfigData_FromHeader(header_);
    ASSERT_NE(config_, nullptr);
  }
  void TearDown() override { MirelConfigData_Destroy(&config_); }

  // Whether the write timer is due (it stays unarmed, never due, until something sets it).
  bool TimerDue(const MirelConfigData* config) const {
    // A wait of 0 ms just polls, so asking never delays the test.
    return Sys_TimerWait(config->writeTimer, 0) == SYS_WAIT_SIGNALLED;
  }

  ObjectHeader* header_ = nullptr;
  MirelConfigData* config_ = nullptr;
};

// The last two fields are the state expected after the call, for refused rates too.
struct RateCase {
  uint32_t rate;
  Result result;
  uint32_t stored;
  uint16_t divisor;
};

TEST_F(ConfigDataTest, AcceptsTheTenRatesWithTheirDivisorsAndRefusesTheRest) {
  // Up to 4800 the divisor is 3000000 / rate: 300 gives 10000 (0x2710), 4800 gives 625 (0x0271). A
  // refused rate doesn't keep the old one, it leaves rate and divisor at 0.
  const RateCase cases[] = {
      {300, ResultOk, 300, 0x2710},       {600, ResultOk, 600, 0x1388},
      {1200, ResultOk, 1200, 0x09C4},     {2400, ResultOk, 2400, 0x04E2},
      {4800, ResultOk, 4800, 0x0271},     {9600, ResultOk, 9600, 0x4138},
      {19200, ResultOk, 19200, 0x809C},   {38400, ResultOk, 38400, 0xC04E},
      {57600, ResultOk, 57600, 0xC034},   {115200, ResultOk, 115200, 0x001A},
      {14400, ResultRefused, 0, 0},       {230400, ResultRefused, 0, 0},
      {460800, ResultRefused, 0, 0},      {921600, ResultRefused, 0, 0},
      {0, ResultRefused, 0, 0},           {19201, ResultRefused, 0, 0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    // Starting each case from 9600 shows that the zeros after a refusal were written by that call
    // and not left by the refused case before it.
    MirelConfigData_BaudrateSet(config_, 9600);
    EXPECT_EQ(MirelConfigData_BaudrateSet(config_, c.rate), c.result);
    EXPECT_EQ(MirelConfigData_BaudrateGet(config_), c.stored);
    EXPECT_EQ(MirelConfigData_DivisorGet(config_), c.divisor);
  }
}

// The full profile's rates: any that a divisor reaches is stored; a refused one changes nothing.
TEST_F(ConfigDataTest, StoresReachableRatesAndKeepsTheRateForARefusedOne) {
  // The rows build on each other, so their order matters: a refused row expects the rate and
  // divisor of the row before. 250000 gives 3000000 / 250000 = 12 (0x000C). 3000000 is accepted
  // with divisor 0, so here a zero divisor is no sign of refusal. 14400, which BaudrateSet
  // refuses, is stored.
  const RateCase cases[] = {
      {250000, ResultOk, 250000, 0x000C},   {182, ResultRefused, 250000, 0x000C},
      {3000000, ResultOk, 3000000, 0x0000}, {2500000, ResultRefused, 3000000, 0x0000},
      {14400, ResultOk, 14400, 0x80D0},     {0, ResultRefused, 14400, 0x80D0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(MirelConfigData_ReachableRateSet(config_, c.rate), c.result);
    EXPECT_EQ(MirelConfigData_BaudrateGet(config_), c.stored);
    EXPECT_EQ(MirelConfigData_DivisorGet(config_), c.divisor);
  }
  EXPECT_EQ(MirelConfigData_ReachableRateSet(nullptr, 9600), ResultMissing);
}

TEST_F(ConfigDataTest, DefaultsAreEvenParity8Bits19200AndLeaveTheGapAlone) {
  // Each of these values differs from its default, so a setting that Init skipped would show
  // below.
  MirelConfigData_BaudrateSet(config_, 300);
  MirelConfigData_ParitySet(config_, 4);
  MirelConfigData_BitsSet(config_, 7);
  MirelConfigData_ReadTimeoutSet(config_, 7);
  MirelConfigData_WriteTimeoutSet(config_, 8);
  MirelConfigData_FlowControlSet(config_, 0x0400);
  MirelConfigData_XonSet(config_, 0x11);
  MirelConfigData_XoffSet(config_, 0x13);
  MirelConfigData_ReadEnableSet(config_, 1);
  MirelConfigData_ReadEndTimeSet(config_, 5000);

  header_->Init(header_);  // the Init slot gives the defaults

  EXPECT_EQ(MirelConfigData_BaudrateGet(config_), 19200u);
  EXPECT_EQ(MirelConfigData_StopBitsGet(config_), 0);
  EXPECT_EQ(MirelConfigData_ParityGet(config_), 2);
  EXPECT_EQ(MirelConfigData_BitsGet(config_), 8);
  EXPECT_EQ(MirelConfigData_ReadTimeoutGet(config_), 0u);
  EXPECT_EQ(config_->writeTimeout.load(), 0u);
  EXPECT_EQ(config_->flowControl.load(), 0);
  EXPECT_EQ(config_->xon.load(), 0);
  EXPECT_EQ(config_->xoff.load(), 0);
  EXPECT_EQ(MirelConfigData_ReadEnableGet(config_), 0);
  EXPECT_EQ(MirelConfigData_DivisorGet(config_), 0x809C);
  // Still 5000 + 73 from the 300 baud in force when the time was stored; changing the rate to
  // 19200 doesn't recompute it.
  EXPECT_EQ(config_->readEndTime.load(), 5073u);
}

TEST_F(ConfigDataTest, ReadEndTimeAddsTwoCharacterTimes) {
  // The gaps match 22000 / rate in whole milliseconds, two characters of 11 bits: 300 gives 73,
  // 9600 gives 2, 19200 gives 1, and 38400 rounds down to 0. A stored rate of 0 adds nothing. The
  // sum wraps with the 32-bit tick: 0xFFFFFFF0 is 16 below zero, and 73 - 16 = 57 = 0x39.
  struct {
    uint32_t rate;  // 14400 is refused: the stored rate is 0
    uint32_t tick;
    uint32_t expected;
  } const cases[] = {
      {19200, 1000, 1001}, {9600, 1000, 1002}, {300, 1000, 1073}, {38400, 1000, 1000},
      {115200, 1000, 1000}, {14400, 1000, 1000}, {300, 0xFFFFFFF0u, 0x39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    MirelConfigData_BaudrateSet(config_, c.rate);
    EXPECT_EQ(MirelConfigData_ReadEndTimeSet(config_, c.tick), ResultOk);
    EXPECT_EQ(config_->readEndTime.load(), c.expected);
  }
}

TEST_F(ConfigDataTest, WaitForWriteWaitsOnlyForATimeAhead) {
  // Behind, so far ahead that the signed difference is negative, or further ahead than any gap
  // (a read that ended some 24.8 days ago): no wait, timer untouched.
  for (uint32_t offset : {0u, 0xFFFFFC18u /* -1000 */, 0x80000010u, 0x7FFFFFF0u, 121u}) {
    config_->readEndTime.store(Sys_TickMs() + offset);
    WaitForWrite(config_);
    EXPECT_FALSE(TimerDue(config_)) << offset;
  }
  const uint32_t earliest = Sys_TickMs() + 30;
  config_->readEndTime.store(earliest);
  WaitForWrite(config_);
  // The signed difference stays right when the tick counter wraps; an unsigned one would be at
  // least 0 whatever happened.
  EXPECT_GE(static_cast<int32_t>(Sys_TickMs() - earliest), 0);
  EXPECT_TRUE(TimerDue(config_));
}

// Create leaves writeTimer null where New sets it, so the gap has to be kept without the timer. A
// null record returns at once.
TEST(ConfigDataWithoutTimer, WaitForWriteStillKeepsTheGap) {
  MirelConfigData* config = MirelConfigData_FromHeader(MirelConfigData_Create());
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(config->writeTimer, nullptr);
  const uint32_t earliest = Sys_TickMs() + 20;
  config->readEndTime.store(earliest);
  WaitForWrite(config);
  EXPECT_GE(static_cast<int32_t>(Sys_TickMs() - earliest), 0);
  MirelConfigData_Destroy(&config);
  WaitForWrite(nullptr);
}

TEST_F(ConfigDataTest, CompareTakesTheSettingsInOrder) {
  MirelConfigData* other = MirelConfigData_FromHeader(MirelConfigData_New());
  EXPECT_EQ(MirelConfigData_Compare(config_, other), 0);
  MirelConfigData_ReadEnableSet(other, 1);
  MirelConfigData_ReadEndTimeSet(other, 12345);
  EXPECT_EQ(MirelConfigData_Compare(config_, other), 0);  // neither takes part

  // 9600 is below the default 19200, so the rate alone decides.
  MirelConfigData_BaudrateSet(config_, 9600);
  EXPECT_EQ(MirelConfigData_Compare(config_, other), -1);
  MirelConfigData_BaudrateSet(config_, 19200);
  MirelConfigData_ParitySet(config_, 0);
  MirelConfigData_XoffSet(config_, 0x13);  // decided before Xoff
  EXPECT_EQ(MirelConfigData_Compare(config_, other), -1);
  // With parity equal again, the comparison gets as far as Xoff, where 0x13 is above 0.
  MirelConfigData_ParitySet(config_, 2);
  EXPECT_EQ(MirelConfigData_Compare(config_, other), 1);
  EXPECT_EQ(header_->Compare(header_, other->owner), 1);
  // A missing record sorts before an existing one, on either side.
  EXPECT_EQ(MirelConfigData_Compare(config_, nullptr), 1);
  EXPECT_EQ(MirelConfigData_Compare(nullptr, config_), -1);
  MirelConfigData_Destroy(&other);
}

TEST_F(ConfigDataTest, ACopyIsEqualAndHasItsOwnTimer) {
  MirelConfigData_BaudrateSet(config_, 57600);
  MirelConfigData_FlowControlSet(config_, 0x0100);
  MirelConfigData_ReadTimeoutSet(config_, 250);
  // At 57600 baud the gap rounds down to 0, so 777 is stored unchanged. Compare ignores this
  // field, which is why the copy's value is checked on its own.
  MirelConfigData_ReadEndTimeSet(config_, 777);
  ObjectHeader* copyHeader = header_->Copy(header_);
  MirelConfigData* copy = MirelConfigData_FromHeader(copyHeader);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MirelConfigData_Compare(copy, config_), 0);
  EXPECT_EQ(copy->readEndTime.load(), 777u);
  EXPECT_NE(copy->writeTimer, nullptr);
  EXPECT_NE(copy->writeTimer, config_->writeTimer);

  // TearDown passes config_ to Destroy again, so this relies on Destroy clearing the pointer and
  // accepting null.
  MirelConfigData_Destroy(&config_);  // the copy's timer outlives its source
  const uint32_t earliest = Sys_TickMs() + 5;
  copy->readEndTime.store(earliest);
  WaitForWrite(copy);
  EXPECT_TRUE(TimerDue(copy));
  EXPECT_EQ(copyHeader->Destroy(&copyHeader), static_cast<int32_t>(ResultOk));
}

TEST_F(ConfigDataTest, CleanZeroesTheSettingsAndKeepsTheTimer) {
  SysTimer* timer = config_->writeTimer;
  MirelConfigData_ReadEndTimeSet(config_, 100);
  header_->Clean(header_);
  MirelConfigData* zero = MirelConfigData_FromHeader(MirelConfigData_Create());
  // Equality with a record fresh from Create covers the compared settings at once; the read end
  // time takes no part and is checked separately. Unlike Init, Clean leaves the rate at 0, not
  // 19200.
  EXPECT_EQ(MirelConfigData_Compare(config_, zero), 0);
  EXPECT_EQ(MirelConfigData_BaudrateGet(config_), 0u);
  EXPECT_EQ(config_->readEndTime.load(), 0u);
  EXPECT_EQ(config_->writeTimer, timer);
  MirelConfigData_Destroy(&zero);
}

TEST(ConfigDataMissing, EveryOperationAnswersNone) {
  EXPECT_EQ(MirelConfigData_BaudrateSet(nullptr, 9600), ResultMissing);
  EXPECT_EQ(MirelConfigData_StopBitsSet(nullptr), ResultMissing);
  EXPECT_EQ(MirelConfigData_ReadTimeoutSet(nullptr, 1), ResultMissing);
  EXPECT_EQ(MirelConfigData_ReadEndTimeSet(nullptr, 1), ResultMissing);
  EXPECT_EQ(MirelConfigData_DivisorGet(nullptr), 0);
  EXPECT_EQ(MirelConfigData_ReadTimeoutGet(nullptr), 0u);
  EXPECT_EQ(MirelConfigData_Copy(nullptr), nullptr);
  MirelConfigData_ToDefault(nullptr);
  MirelConfigData_Clean(nullptr);
  ObjectHeader* other = MirelConfigData_New();
  // The Destroy slot works on the handle it is given, not on the object it was called through: a
  // null handle is reported as missing and other stays usable for the next line.
  ObjectHeader* notConfig = nullptr;
  EXPECT_EQ(other->Destroy(&notConfig), static_cast<int32_t>(ResultMissing));
  EXPECT_EQ(other->Destroy(&other), static_cast<int32_t>(ResultOk));
}

}  // namespace
