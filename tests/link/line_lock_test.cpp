// The line lock: nesting on its thread, refusal and time-out on another, the wake-up of a
// waiter when it is freed, and the loan to the thread that carries out the holder's exchange.
#include "link/line_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool TryElsewhere(LineLock& lock, uint32_t ms) {
  bool taken = false;
  std::thread other([&] {
    taken = lock.Acquire(ms);
    if (taken) lock.Release();
  });
  other.join();
  return taken;
}

TEST(LineLockTest, NestsOnItsThreadAndIsRefusedElsewhereUntilTheLastRelease) {
  LineLock lock;
  ASSERT_TRUE(lock.TryAcquire());
  ASSERT_TRUE(lock.Acquire(0));
  EXPECT_TRUE(lock.HeldHere());
  EXPECT_FALSE(TryElsewhere(lock, 0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TryElsewhere(lock, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  lock.Release();
  EXPECT_FALSE(TryElsewhere(lock, 0));
  lock.Release();
  EXPECT_FALSE(lock.HeldHere());
  EXPECT_TRUE(TryElsewhere(lock, 0));
}

TEST(LineLockTest, AWaiterTakesTheLockAsSoonAsItIsFreed) {
  LineLock lock;
  ASSERT_TRUE(lock.Acquire());
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    taken = lock.Acquire(LineLock::kForever);
    lock.Release();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(taken.load());
  lock.Release();
  waiter.join();
  EXPECT_TRUE(taken.load());
}

TEST(LineLockTest, TheHolderLendsItToTheThreadThatCarriesOutItsExchangeAndTakesItBack) {
  LineLock lock;
  ASSERT_TRUE(lock.Acquire());
  lock.Lend();
  std::atomic<int> step{0};
  std::thread carrier([&] {
    lock.Borrow();
    // The borrower holds it as its own: it nests, and a third thread is kept out.
    EXPECT_TRUE(lock.HeldHere());
    EXPECT_TRUE(lock.Acquire(0));
    lock.Release();
    EXPECT_FALSE(TryElsewhere(lock, 0));
    step = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    lock.Return();
    step = 2;
  });
  while (step.load() == 0) std::this_thread::yield();
  // Taking it back waits for the borrower to finish.
  lock.TakeBack();
  EXPECT_EQ(2, step.load());
  carrier.join();
  EXPECT_TRUE(lock.HeldHere());
  EXPECT_FALSE(TryElsewhere(lock, 0));
  lock.Release();
  EXPECT_TRUE(TryElsewhere(lock, 0));
}

TEST(LineLockTest, ABorrowWithoutALoanWaitsForTheLock) {
  LineLock lock;
  ASSERT_TRUE(lock.Acquire());
  lock.Lend();
  lock.TakeBack();  // the loan ended before anyone borrowed
  std::atomic<bool> borrowed{false};
  std::thread carrier([&] {
    lock.Borrow();
    borrowed = true;
    lock.Return();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(borrowed.load());
  lock.Release();
  carrier.join();
  EXPECT_TRUE(borrowed.load());
  EXPECT_TRUE(TryElsewhere(lock, 0));
}

}  // namespace
