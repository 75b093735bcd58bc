// SPDX-License-Identifier: MIT
// ObjectLock under real threads: recursion, unlocks by threads that do not hold it, and a holder
// that ends without unlocking.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/definitions.h"
#include "runtime/object_lock.h"

namespace {

// Drives one lock from the test's thread and from short-lived threads, and checks both the fields
// ownerThread and depth and the mutex beneath them. The mutex is asked separately, since the
// fields could say free while it is still held. That question has to come from a new thread,
// because the mutex is recursive and its holder would get it again. Helper threads are joined
// before their results are read. Lock gives 0 on success; Unlock gives 1 when it undid one
// acquisition and 0 when it did nothing.
class ObjectLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(lock, nullptr); }
  void TearDown() override { Access_LockDestroy(&lock); }

  int32_t Lock() { return Access_Lock(lock, DEFINITIONS_HERE()); }
  int32_t Unlock() { return Access_Unlock(lock, DEFINITIONS_HERE()); }

  // Whether another thread finds the mutex free (it takes and gives it back at once).
  bool FreeForAnotherThread() {
    bool acquired = false;
    std::thread other([&] {
      // A timeout of 0 asks without blocking. An abandoned mutex also passes to the waiter, so
      // that outcome counts as acquired and needs the release too; otherwise this thread would end
      // as its holder.
      const uint32_t outcome = Sys_MutexWait(lock->mutex, 0);
      acquired = outcome == SYS_WAIT_SIGNALLED || outcome == SYS_WAIT_ABANDONED;
      if (acquired) Sys_MutexRelease(lock->mutex);
    });
    other.join();
    return acquired;
  }

  // The result of an unlock from a new thread.
  int32_t UnlockFromAnotherThread() {
    // Starts at a value other than 0 and 1, the results the tests expect from Unlock.
    int32_t result = -1;
    std::thread other([&] { result = Unlock(); });
    other.join();
    return result;
  }

  ObjectLock* lock = Access_LockNew();
};

TEST_F(ObjectLockTest, StartsFreeWithAnInfiniteTimeout) {
  EXPECT_NE(lock->mutex, nullptr);
  EXPECT_EQ(lock->mutexName, nullptr);
  EXPECT_EQ(lock->timeout, 0xFFFFFFFFu);
  EXPECT_EQ(lock->ownerThread.load(), 0u);
  EXPECT_EQ(lock->depth, 0);
}

TEST_F(ObjectLockTest, RecursesAndIsFreedByTheLastUnlock) {
  const uint32_t self = Sys_ThreadCurrentId();
  EXPECT_EQ(Lock(), 0);
  EXPECT_EQ(Lock(), 0);
  EXPECT_EQ(lock->depth, 2);
  // Depth goes from 2 to 1: the call succeeds, yet owner and mutex stay with this thread until the
  // second unlock.
  EXPECT_EQ(Unlock(), 1);
  EXPECT_EQ(lock->depth, 1);
  EXPECT_EQ(lock->ownerThread.load(), self);
  EXPECT_FALSE(FreeForAnotherThread());
  EXPECT_EQ(Unlock(), 1);
  EXPECT_EQ(lock->depth, 0);
  EXPECT_EQ(lock->ownerThread.load(), 0u);
  EXPECT_TRUE(FreeForAnotherThread());
  // A third unlock changes nothing.
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(lock->depth, 0);
  EXPECT_TRUE(FreeForAnotherThread());
}

TEST_F(ObjectLockTest, UnlockByAThreadThatDoesNotHoldItIsIgnored) {
  ASSERT_EQ(Lock(), 0);
  // The refused unlock must leave depth at 1, or the holder's own unlock would no longer match its
  // lock.
  EXPECT_EQ(UnlockFromAnotherThread(), 0);
  EXPECT_EQ(lock->depth, 1);
  EXPECT_EQ(lock->ownerThread.load(), Sys_ThreadCurrentId());
  EXPECT_FALSE(FreeForAnotherThread());
  EXPECT_EQ(Unlock(), 1);
}

TEST_F(ObjectLockTest, AHolderThatEndsLeavesTheLockToTheNextThread) {
  // The thread ends at depth 2 without releasing, which leaves the mutex abandoned. The next Lock
  // must take that as success and start again at depth 1; counting on to 2 + 1 = 3 would keep the
  // mutex held after the single unlock below.
  std::thread holder([&] {
    Lock();
    Lock();
  });
  holder.join();
  EXPECT_EQ(Lock(), 0);
  EXPECT_EQ(lock->ownerThread.load(), Sys_ThreadCurrentId());
  // The ended holder's acquisitions died with it: one unlock balances the one lock here and
  // really frees the mutex.
  EXPECT_EQ(lock->depth, 1);
  EXPECT_EQ(Unlock(), 1);
  EXPECT_EQ(lock->ownerThread.load(), 0u);
  EXPECT_TRUE(FreeForAnotherThread());
}

TEST_F(ObjectLockTest, AWaitThatTimesOutReportsTheTimeout) {
  ASSERT_EQ(Lock(), 0);
  int32_t result = 0;
  uint32_t error = 0;
  std::thread other([&] {
    // A second lock object over the same mutex with a timeout of 10; the fixture's own would wait
    // forever here. Its owner and depth are separate, so the failed wait does not touch those of
    // the holder.
    ObjectLock impatient{lock->mutex, nullptr, 10, {0}, 0};
    result = Access_Lock(&impatient, DEFINITIONS_HERE());
    // The last error belongs to the thread, so it is read in here and not after the join.
    error = Sys_LastErrorGet();
  });
  other.join();
  EXPECT_EQ(result, static_cast<int32_t>(SYS_WAIT_TIMEOUT));
  EXPECT_EQ(error, SYS_ERROR_WAIT_TIMEOUT);
  EXPECT_EQ(Unlock(), 1);
}

TEST(ObjectLock, AbsentLockOrMutexFailsWithAnInvalidHandle) {
  Sys_LastErrorSet(0);
  EXPECT_EQ(Access_Lock(nullptr, DEFINITIONS_HERE()), -1);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_HANDLE);
  ObjectLock empty{nullptr, nullptr, 0xFFFFFFFFu, {0}, 0};
  // Reset so that the next check cannot pass on the error left by the first call.
  Sys_LastErrorSet(0);
  EXPECT_EQ(Access_Lock(&empty, DEFINITIONS_HERE()), -1);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Access_Unlock(nullptr, DEFINITIONS_HERE()), 0);
  EXPECT_EQ(Access_Unlock(&empty, DEFINITIONS_HERE()), 0);

  ObjectLock* none = nullptr;
  Access_LockDestroy(&none);
  Access_LockDestroy(nullptr);
}

}  // namespace
