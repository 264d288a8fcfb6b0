// Tests of the sync service: semaphore counting and time-outs (scaled by the test time scale),
// releases past the maximum, and threads started and joined with time-outs.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds of real time, with the fraction dropped by the cast. It reads the steady
// clock directly and not the platform clock, so the test time scale cannot shorten what is
// measured and a changed system time cannot disturb it.
long long RealMsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SyncTest : public ::testing::Test {
 protected:
  // The scale is set by a free function and outlasts the test that changed it. Without this reset
  // a scale of 1000 would shrink the 50 and 80 ms waits of other tests to almost nothing, and
  // their lower limits would fail.
  void TearDown() override { platform::SetTimeScale(1); }
};

TEST_F(SyncTest, SemaphoreCountsUpToItsMaximum) {
  // Starts at 2 of at most 3: two waits bring the count to 0, and the third, with a time-out of 0,
  // fails without blocking.
  platform::Semaphore s(2, 3);
  EXPECT_TRUE(s.Wait(0));
  EXPECT_TRUE(s.Wait(0));
  EXPECT_FALSE(s.Wait(0));
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());  // past the maximum of 3: refused, the count stays 3
  // Exactly three waits succeed, which shows that the refused fourth release added nothing.
  EXPECT_TRUE(s.Wait(0));
  EXPECT_TRUE(s.Wait(0));
  EXPECT_TRUE(s.Wait(0));
  EXPECT_FALSE(s.Wait(0));
}

TEST_F(SyncTest, BinarySemaphoreRefusesASecondRelease) {
  platform::Semaphore s(1, 1);
  EXPECT_FALSE(s.Release());
  EXPECT_TRUE(s.Wait(10));
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());
}

TEST_F(SyncTest, OutOfRangeCountsAreBroughtIntoRange) {
  // The initial count of 5 is cut to the maximum of 1, so just one wait succeeds.
  platform::Semaphore tooMany(5, 1);
  EXPECT_TRUE(tooMany.Wait(0));
  EXPECT_FALSE(tooMany.Wait(0));
  // A maximum of 0 is raised to 1: the first release is accepted and the second refused.
  platform::Semaphore noMaximum(0, 0);
  EXPECT_TRUE(noMaximum.Release());
  EXPECT_FALSE(noMaximum.Release());
}

TEST_F(SyncTest, WaitTimesOutAfterAboutTheTime) {
  platform::Semaphore s(0, 1);
  auto start = Clock::now();
  EXPECT_FALSE(s.Wait(80));
  long long real = RealMsSince(start);
  // The lower limit leaves 10 ms for coarse timers; the upper one is wide so that a busy machine
  // does not fail the test.
  EXPECT_GE(real, 70);
  EXPECT_LT(real, 2000);
}

TEST_F(SyncTest, TimeScaleShortensWaits) {
  platform::SetTimeScale(1000);
  platform::Semaphore s(0, 1);
  auto start = Clock::now();
  EXPECT_FALSE(s.Wait(30000));  // 30 ms of real time
  long long real = RealMsSince(start);
  EXPECT_GE(real, 25);
  EXPECT_LT(real, 2000);
}

// Shared between the test and its thread, and kept on the test's stack. The test declares its
// Thread after this object, so the Thread goes first and its destructor joins before the data
// disappears.
struct Handoff {
  platform::Semaphore* semaphore;
  std::atomic<int> steps{0};
};

void ReleaseAfterADelay(void* argument) {
  auto* h = static_cast<Handoff*>(argument);
  platform::SleepMs(50);
  // Set before the release, so a waiter woken by the semaphore is sure to read 1.
  h->steps = 1;
  h->semaphore->Release();
}

TEST_F(SyncTest, WaitReturnsWhenAnotherThreadReleases) {
  platform::Semaphore s(0, 1);
  Handoff h{&s};
  platform::Thread t;
  ASSERT_TRUE(t.Start(ReleaseAfterADelay, &h));
  auto start = Clock::now();
  EXPECT_TRUE(s.Wait(platform::kWaitForever));
  EXPECT_EQ(1, h.steps.load());
  EXPECT_LT(RealMsSince(start), 2000);
  EXPECT_TRUE(t.Join(5000));
}

struct Waiter {
  const platform::Signal* signal;
  uint32_t seen;
  std::atomic<bool> changed{false};
};

void WaitForTheChange(void* argument) {
  auto* w = static_cast<Waiter*>(argument);
  // WaitChange compares the signal's count with the one seen earlier; true means that they differ,
  // false that the time ran out.
  w->changed = w->signal->WaitChange(w->seen, platform::kWaitForever);
}

TEST_F(SyncTest, SignalWakesEveryWaiterAndAChangeBeforeTheWaitIsNotMissed) {
  platform::Signal signal;
  const uint32_t seen = signal.Count();
  EXPECT_FALSE(signal.WaitChange(seen, 0));
  auto start = Clock::now();
  EXPECT_FALSE(signal.WaitChange(seen, 60));
  EXPECT_GE(RealMsSince(start), 50);

  Waiter a{&signal, seen};
  Waiter b{&signal, seen};
  platform::Thread ta, tb;
  ASSERT_TRUE(ta.Start(WaitForTheChange, &a));
  ASSERT_TRUE(tb.Start(WaitForTheChange, &b));
  // Gives both threads time to reach their wait. The result does not hang on it: a thread that
  // arrives after Notify still finds a count other than its seen value.
  platform::SleepMs(30);
  EXPECT_FALSE(a.changed.load());
  start = Clock::now();
  // A single Notify has to end both waits; if it woke just one thread, one of the joins below
  // would time out.
  signal.Notify();
  EXPECT_TRUE(ta.Join(5000));
  EXPECT_TRUE(tb.Join(5000));
  EXPECT_LT(RealMsSince(start), 1000);
  EXPECT_TRUE(a.changed.load());
  EXPECT_TRUE(b.changed.load());
  // Counted before the state was tested, a change that came meanwhile ends the wait at once.
  EXPECT_NE(seen, signal.Count());
  start = Clock::now();
  // Still passes the old count, so the call returns at once although nobody notifies during the
  // 5000 ms.
  EXPECT_TRUE(signal.WaitChange(seen, 5000));
  EXPECT_LT(RealMsSince(start), 1000);
}

// Starts closed. A release made before the thread reaches its wait is kept in the count, so the
// gate can be opened before or after the start.
struct Gate {
  platform::Semaphore open{0, 1};
  std::atomic<bool> ran{false};
};

void WaitAtTheGate(void* argument) {
  auto* g = static_cast<Gate*>(argument);
  g->open.Wait(platform::kWaitForever);
  g->ran = true;
}

TEST_F(SyncTest, JoinTimesOutWhileTheThreadRunsThenSucceeds) {
  Gate g;
  platform::Thread t;
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.Join(0));  // nothing started
  ASSERT_TRUE(t.Start(WaitAtTheGate, &g, platform::ThreadPriority::AboveNormal));
  EXPECT_FALSE(t.Start(WaitAtTheGate, &g));  // one thread per object
  EXPECT_TRUE(t.IsRunning());
  auto start = Clock::now();
  // The thread is held at the gate, so this join has to time out. The failed join leaves the
  // thread joinable, and the later one succeeds once the gate is open.
  EXPECT_FALSE(t.Join(50));
  EXPECT_GE(RealMsSince(start), 40);
  EXPECT_FALSE(g.ran.load());
  g.open.Release();
  EXPECT_TRUE(t.Join(5000));
  EXPECT_TRUE(g.ran.load());
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.Join(0));  // already joined
}

TEST_F(SyncTest, ThreadsOfEveryPriorityRunAndCanBeRestarted) {
  const platform::ThreadPriority priorities[] = {
      platform::ThreadPriority::Normal, platform::ThreadPriority::AboveNormal,
      platform::ThreadPriority::BelowNormal, platform::ThreadPriority::Highest,
      platform::ThreadPriority::Lowest};
  platform::Thread t;
  // One Thread object serves all five rounds: each successful join frees it for the next start.
  // The gate is new each round, so ran cannot be left over from the round before.
  for (platform::ThreadPriority p : priorities) {
    Gate g;
    g.open.Release();
    ASSERT_TRUE(t.Start(WaitAtTheGate, &g, p));
    EXPECT_TRUE(t.Join(5000));
    EXPECT_TRUE(g.ran.load());
  }
}

TEST_F(SyncTest, DestructorJoinsAndDetachLetsTheThreadRunOn) {
  static Gate detached;  // outlives the Thread object
  {
    platform::Thread t;
    ASSERT_TRUE(t.Start(WaitAtTheGate, &detached));
    // The gate is still closed here. Without the detach, the destructor at the end of the block
    // would join a thread that waits for a release made only after the block.
    t.Detach();
    EXPECT_FALSE(t.IsRunning());
  }
  detached.open.Release();
  // A detached thread cannot be joined, so its flag is polled, at most 500 times 2 ms, about one
  // second.
  for (int i = 0; i < 500 && !detached.ran.load(); ++i) platform::SleepMs(2);
  EXPECT_TRUE(detached.ran.load());

  Gate g;
  g.open.Release();
  {
    platform::Thread t;
    ASSERT_TRUE(t.Start(WaitAtTheGate, &g));
  }  // joined here
  EXPECT_TRUE(g.ran.load());
}

// The result starts at -1, so a thread that never stored anything is told apart from a refused
// join (0) and a successful one (1).
struct SelfJoin {
  platform::Thread* self;
  std::atomic<int> result{-1};
};

void JoinMyself(void* argument) {
  auto* s = static_cast<SelfJoin*>(argument);
  s->result = s->self->Join(platform::kWaitForever) ? 1 : 0;
}

TEST_F(SyncTest, ThreadJoiningItselfIsRefusedAtOnce) {
  platform::Thread t;
  SelfJoin s{&t};
  ASSERT_TRUE(t.Start(JoinMyself, &s));
  EXPECT_TRUE(t.Join(5000));
  EXPECT_EQ(0, s.result.load());
}

TEST_F(SyncTest, ThreadIdsDiffer) {
  struct Ids {
    uint32_t inThread = 0;
  } ids;
  platform::Thread t;
  ASSERT_TRUE(t.Start([](void* a) { static_cast<Ids*>(a)->inThread = platform::CurrentThreadId(); }, &ids));
  // The id is a plain field, not an atomic, so it may be read only after the join; hence ASSERT,
  // which stops the test if the join fails.
  ASSERT_TRUE(t.Join(5000));
  EXPECT_NE(0u, ids.inThread);
  EXPECT_NE(platform::CurrentThreadId(), ids.inThread);
}

}  // namespace
