// Tests of the process helpers: the sliced waits on the dot-matrix semaphores (absent, free,
// held, released by another thread), the releases and the fixed answers.
#include "support/process_helpers.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sync.h"

namespace {

// Installs the two semaphores (free, maximum 1) for one test and removes them afterwards.
class MatrixSemaphores : public ::testing::Test {
 protected:
  void SetUp() override {
    MatrixLinkSemaphore = &link_;
    MatrixMailboxSemaphore = &mailbox_;
  }
  void TearDown() override {
    MatrixLinkSemaphore = nullptr;
    MatrixMailboxSemaphore = nullptr;
  }
  platform::Semaphore link_{1, 1};
  platform::Semaphore mailbox_{1, 1};
};

TEST(MatrixLocks, MissingSemaphoresCountAsTaken) {
  ASSERT_EQ(MatrixLinkSemaphore, nullptr);
  EXPECT_TRUE(WaitMatrixLinkLock(0));
  EXPECT_TRUE(WaitMatrixMailboxLock(100));
  ReleaseMatrixLinkLock();  // nothing to release: no fault
  ReleaseMatrixMailboxLock();
}

TEST_F(MatrixSemaphores, ZeroTimeGivesFalseAtOnce) {
  const uint32_t start = platform::TickCount();
  EXPECT_FALSE(WaitMatrixLinkLock(0));
  EXPECT_FALSE(WaitMatrixMailboxLock(0));
  EXPECT_LT(platform::TickCount() - start, 50u);
  // Nothing was taken: a real wait still gets it.
  EXPECT_TRUE(WaitMatrixLinkLock(10));
}

TEST_F(MatrixSemaphores, HeldSemaphoreTimesOutAndReleaseFreesIt) {
  ASSERT_TRUE(WaitMatrixLinkLock(10));
  const uint32_t start = platform::TickCount();
  EXPECT_FALSE(WaitMatrixLinkLock(35));
  EXPECT_GE(platform::TickCount() - start, 30u);
  // The mailbox semaphore is a separate one.
  EXPECT_TRUE(WaitMatrixMailboxLock(10));
  EXPECT_FALSE(WaitMatrixMailboxLock(15));
  ReleaseMatrixLinkLock();
  EXPECT_TRUE(WaitMatrixLinkLock(10));
  ReleaseMatrixMailboxLock();
  EXPECT_TRUE(WaitMatrixMailboxLock(10));
}

TEST_F(MatrixSemaphores, WaitEndsWhenAnotherThreadReleases) {
  ASSERT_TRUE(WaitMatrixLinkLock(10));
  platform::Thread releaser;
  ASSERT_TRUE(releaser.Start(
      [](void*) {
        platform::SleepMs(40);
        ReleaseMatrixLinkLock();
      },
      nullptr));
  EXPECT_TRUE(WaitMatrixLinkLock(5000));
  EXPECT_TRUE(releaser.Join(5000));
}

TEST(ProcessHelpers, FixedAnswers) {
  EXPECT_TRUE(PumpMessages(0, 0));
  EXPECT_TRUE(AlwaysTrue());
  EXPECT_FALSE(AlwaysFalse());
}

}  // namespace
