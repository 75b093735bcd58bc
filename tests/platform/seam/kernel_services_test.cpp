// SPDX-License-Identifier: MIT
// The kernel services of the seam, against whichever backend the build links. Portable: only
// seam/kernel.h, the C++ standard library and GoogleTest, so the same file runs on every platform.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "seam/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps wall clock changes out of the measurement. The cast cuts to whole
// milliseconds, so 99.9 ms counts as 99.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What another thread's wait on the mutex gives.
uint32_t WaitFromAnotherThread(SysMutex* mutex, uint32_t timeoutMs, bool releaseAfter) {
  // A second thread is needed because the holder's own wait succeeds at once and would only raise
  // its count. The outcome needs no atomic: it is read after the join.
  uint32_t outcome = SYS_WAIT_FAILED;
  std::thread other([&] {
    outcome = Sys_MutexWait(mutex, timeoutMs);
    // An abandoned wait gives ownership too, so it is released as well. Otherwise the thread would
    // end as holder and the next wait would report an abandoned mutex.
    if (releaseAfter && (outcome == SYS_WAIT_SIGNALLED || outcome == SYS_WAIT_ABANDONED)) {
      Sys_MutexRelease(mutex);
    }
  });
  other.join();
  return outcome;
}

class MutexTest : public ::testing::Test {
 protected:
  // The member initializer has already created the mutex. The check sits here because a fatal
  // assertion cannot be used in a constructor, and its failure skips the test body.
  void SetUp() override { ASSERT_NE(mutex, nullptr); }
  void TearDown() override { Sys_MutexClose(mutex); }
  SysMutex* mutex = Sys_MutexCreate();
};

TEST_F(MutexTest, IsFreedOnlyAfterAsManyReleasesAsWaits) {
  EXPECT_EQ(Sys_MutexWait(mutex, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  // The count goes to 2 here without waiting, as the caller already holds the mutex. The first
  // release leaves 1, so the other thread times out; the second leaves 0 and lets it in.
  EXPECT_EQ(Sys_MutexWait(mutex, 0), SYS_WAIT_SIGNALLED);
  EXPECT_TRUE(Sys_MutexRelease(mutex));
  EXPECT_EQ(WaitFromAnotherThread(mutex, 0, true), SYS_WAIT_TIMEOUT);
  EXPECT_TRUE(Sys_MutexRelease(mutex));
  EXPECT_EQ(WaitFromAnotherThread(mutex, 0, true), SYS_WAIT_SIGNALLED);
}

TEST_F(MutexTest, ReleaseByAThreadThatDoesNotHoldItFails) {
  ASSERT_EQ(Sys_MutexWait(mutex, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  // Both start at values the checks reject, so the test passes only if the other thread stored its
  // results.
  bool released = true;
  uint32_t error = 0;
  std::thread other([&] {
    released = Sys_MutexRelease(mutex);
    // The last error belongs to the thread that made the failing call, so it must be fetched here
    // and not after the join.
    error = Sys_LastErrorGet();
  });
  other.join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, SYS_ERROR_NOT_OWNER);
  // The failed release must not have lowered the real holder's count: the mutex is still taken,
  // and the holder's own release still works.
  EXPECT_EQ(WaitFromAnotherThread(mutex, 0, true), SYS_WAIT_TIMEOUT);
  EXPECT_TRUE(Sys_MutexRelease(mutex));
}

TEST_F(MutexTest, HolderThatEndsLeavesItAbandonedWithCountOne) {
  std::thread holder([&] {
    Sys_MutexWait(mutex, SYS_INFINITE);
    Sys_MutexWait(mutex, SYS_INFINITE);
  });
  // The join makes sure the holder has ended, with both its waits unreleased, before the mutex is
  // asked for.
  holder.join();
  EXPECT_EQ(Sys_MutexWait(mutex, SYS_INFINITE), SYS_WAIT_ABANDONED);
  // The ended holder's two acquisitions are gone: one release frees it.
  EXPECT_TRUE(Sys_MutexRelease(mutex));
  // Plain success is expected here: the abandoned state was reported to the earlier wait and does
  // not come back after a proper release.
  EXPECT_EQ(WaitFromAnotherThread(mutex, 0, true), SYS_WAIT_SIGNALLED);
}

TEST_F(MutexTest, FiniteWaitTimesOutAfterItsTime) {
  ASSERT_EQ(Sys_MutexWait(mutex, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WaitFromAnotherThread(mutex, 100, true), SYS_WAIT_TIMEOUT);
  // The 10 ms of slack allow for coarse timers. Starting and joining the thread can only lengthen
  // the measured time.
  EXPECT_GE(MsSince(start), 90);
  EXPECT_TRUE(Sys_MutexRelease(mutex));
}

// The parameter points to a promise on the test's stack, so the test has to outlast the call to
// set_value; it does so by blocking on the future.
uint32_t ReportCurrentId(void* parameter) {
  static_cast<std::promise<uint32_t>*>(parameter)->set_value(Sys_ThreadCurrentId());
  return 0;
}

TEST(KernelThreads, StartedThreadRunsWithTheIdItWasGiven) {
  std::promise<uint32_t> seen;
  std::future<uint32_t> seenId = seen.get_future();
  uint32_t id = 0;
  SysThread* thread = Sys_ThreadStart(ReportCurrentId, &seen, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(seenId.get(), id);
  EXPECT_NE(id, Sys_ThreadCurrentId());
  Sys_ThreadRelease(thread);
}

// Both threads set their own code, wait (spinning, with no system call that could change it)
// until the other has set its code too, then read theirs back.
TEST(KernelThreads, LastErrorBelongsToEachThread) {
  // Counts the threads that have set their code. Neither leaves the loop before it reaches 2, so
  // both codes are set before either is read; were the code shared, both would read the later one
  // and one check would fail.
  std::atomic<int> set{0};
  auto setWaitAndRead = [&set](uint32_t code) {
    Sys_LastErrorSet(code);
    set.fetch_add(1);
    while (set.load() < 2) {
    }
    return Sys_LastErrorGet();
  };
  uint32_t first = 0;
  uint32_t second = 0;
  std::thread one([&] { first = setWaitAndRead(SYS_ERROR_FILE_NOT_FOUND); });
  std::thread two([&] { second = setWaitAndRead(SYS_ERROR_ACCESS_DENIED); });
  one.join();
  two.join();
  EXPECT_EQ(first, SYS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(second, SYS_ERROR_ACCESS_DENIED);
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(timer, nullptr); }
  void TearDown() override { Sys_TimerClose(timer); }
  SysTimer* timer = Sys_TimerCreate();
};

// Due times count 100 ns units, so 200 ms is 200 * 10000 = 2000000. A negative due time is
// relative to now, a positive one absolute.
constexpr int64_t k100NsPerMs = 10000;

TEST_F(TimerTest, UnsetTimerIsNotSignalled) { EXPECT_EQ(Sys_TimerWait(timer, 20), SYS_WAIT_TIMEOUT); }

TEST_F(TimerTest, RelativeDueTimeSignalsNotBeforeAndStaysSignalled) {
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(Sys_TimerSet(timer, -200 * k100NsPerMs));
  // A zero timeout only polls: the timer must not be signalled yet, with almost all of the 200 ms
  // still to run.
  EXPECT_EQ(Sys_TimerWait(timer, 0), SYS_WAIT_TIMEOUT);
  EXPECT_EQ(Sys_TimerWait(timer, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  EXPECT_GE(MsSince(start), 190);
  // Manual reset: it stays signalled until it is set again.
  EXPECT_EQ(Sys_TimerWait(timer, 0), SYS_WAIT_SIGNALLED);
  // Setting the timer again clears the signal. Ten seconds is far enough off that the poll below
  // cannot meet the new due time; the test ends with the timer still pending.
  ASSERT_TRUE(Sys_TimerSet(timer, -10000 * k100NsPerMs));
  EXPECT_EQ(Sys_TimerWait(timer, 0), SYS_WAIT_TIMEOUT);
}

// Now as the timer's absolute form: 100-nanosecond units since 1601-01-01 UTC.
int64_t AbsoluteNow() {
  // The 11644473600 seconds between 1601 and the Unix epoch, times 10000000 units a second.
  constexpr int64_t kUnixEpochIn100Ns = 116444736000000000LL;
  const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochIn100Ns +
         std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
             sinceUnixEpoch).count();
}

TEST_F(TimerTest, AbsoluteDueTime) {
  // A due time one second in the past signals at once, without any wait.
  ASSERT_TRUE(Sys_TimerSet(timer, AbsoluteNow() - 1000 * k100NsPerMs));
  EXPECT_EQ(Sys_TimerWait(timer, 0), SYS_WAIT_SIGNALLED);

  // Taken before the due time is computed, so the measured span covers the whole 200 ms.
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(Sys_TimerSet(timer, AbsoluteNow() + 200 * k100NsPerMs));
  EXPECT_EQ(Sys_TimerWait(timer, 0), SYS_WAIT_TIMEOUT);
  EXPECT_EQ(Sys_TimerWait(timer, SYS_INFINITE), SYS_WAIT_SIGNALLED);
  EXPECT_GE(MsSince(start), 150);  // the wall clock's resolution may be coarse
}

TEST(KernelTime, SleepAndTickGoForward) {
  const uint32_t firstTick = Sys_TickMs();
  const Clock::time_point start = Clock::now();
  Sys_Sleep(100);
  EXPECT_GE(MsSince(start), 95);
  const uint32_t secondTick = Sys_TickMs();
  // The tick may be as coarse as the system's timer interrupt (about 16 ms).
  EXPECT_GE(secondTick - firstTick, 80u);
  // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x54 is 100. One step
  // backwards gives 0xFFFFFFFF, which passes the lower bound above and is caught only here.
  EXPECT_LT(secondTick - firstTick, 0x80000000u) << "the tick went backwards";
}

TEST(KernelTime, CTimeTextHasTheCtimeForm) {
  // The form takes 24 characters, a line break and the terminator, 26 in all.
  char text[30];
  Sys_CTimeText(text);
  const std::regex form(
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  // regex_match has to cover the whole text, so nothing may follow the line break.
  EXPECT_TRUE(std::regex_match(std::string(text), form)) << text;
}

TEST(KernelFiles, AppendAddsToTheEndAndFailsOnAMissingFolder) {
  // The thread id in the name helps to keep test runs at the same time out of each other's file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kernel_append_" + std::to_string(Sys_ThreadCurrentId()));
  // A file left by an earlier run would be appended to and spoil the comparison; removing a
  // missing one is no error.
  std::filesystem::remove(path);
  const std::string name = path.string();
  EXPECT_TRUE(Sys_FileAppend(name.c_str(), "first\n", 6));
  EXPECT_TRUE(Sys_FileAppend(name.c_str(), "second\n", 7));
  std::ifstream file(path);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Closed before the removal, since some platforms refuse to remove an open file.
  file.close();
  std::filesystem::remove(path);
  EXPECT_EQ(content, "first\nsecond\n");

  // The file was just removed, so neither folder on this path exists.
  const std::string missing = (path / "no" / "file").string();
  EXPECT_FALSE(Sys_FileAppend(missing.c_str(), "x", 1));
  EXPECT_FALSE(Sys_FileAppend("", "x", 1));
}

TEST(KernelFiles, TheNameDashIsTheStandardErrorStream) {
  // No file of that name is made, or written when one is there.
  const auto fileSize = [] {
    std::error_code missing;
    const auto size = std::filesystem::file_size("-", missing);
    // -1 tells a missing file from an empty one, whose size is 0, so creating an empty file would
    // be noticed too.
    return missing ? -1 : static_cast<long long>(size);
  };
  const long long before = fileSize();
  testing::internal::CaptureStderr();
  const bool written = Sys_FileAppend("-", "to standard error\n", 18);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to standard error\n");
  EXPECT_TRUE(written);
  EXPECT_EQ(fileSize(), before);
}

TEST(KernelErrors, MessageTextsEndWithALineBreak) {
  for (const uint32_t code : {SYS_ERROR_FILE_NOT_FOUND, SYS_ERROR_INVALID_HANDLE}) {
    WideChar* text = Sys_MessageTextNew(code);
    ASSERT_NE(text, nullptr) << code;
    // Copied so that the text can be freed before an assertion can leave the test.
    const std::u16string message(text);
    Sys_MessageTextFree(text);
    // At least one character must precede the two of the line break; this also keeps size() - 2
    // below from wrapping round.
    ASSERT_GE(message.size(), 3u) << code;
    EXPECT_EQ(message.substr(message.size() - 2), u"\r\n") << code;
  }
}

TEST(KernelText, RoundTripKeepsNonAsciiText) {
  const WideChar original[] = u"Gr\u00FC\u00DFe aus K\u00F6ln";
  char narrow[64];
  const size_t narrowLength = Sys_WideToNarrow(narrow, sizeof narrow, original);
  EXPECT_GT(narrowLength, 0u);
  EXPECT_EQ(narrow[narrowLength], '\0');
  WideChar back[64];
  // The capacity is given in wide characters; sizeof would give bytes, twice as many.
  const size_t wideLength = Sys_NarrowToWide(back, 64, narrow);
  EXPECT_EQ(std::u16string(back), std::u16string(original));
  EXPECT_EQ(wideLength, std::u16string(original).size());
}

TEST(KernelText, ConversionsCutAndTerminate) {
  WideChar wide[4];
  // The capacity includes the terminator: 4 leaves room for 3 characters, and the result counts
  // only those.
  EXPECT_EQ(Sys_NarrowToWide(wide, 4, "abcdef"), 3u);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[3];
  EXPECT_EQ(Sys_WideToNarrow(narrow, 3, u"xyz"), 2u);
  EXPECT_EQ(std::string(narrow), "xy");
  // With room for the terminator alone nothing is converted. The buffer still holds "abc" from
  // above, so the zero found next was written by this call.
  EXPECT_EQ(Sys_NarrowToWide(wide, 1, "abc"), 0u);
  EXPECT_EQ(wide[0], 0);
}

}  // namespace
