// Tests of Deadline and BusyDelay: not running, restarts, elapsed times set through the tick
// start, and a wrap of the tick count during a wait.
#include "support/deadline.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

// Real time that may pass between moving the tick count and reading a deadline (generous for
// sanitizers and Wine).
constexpr uint32_t kSlackMs = 200;

class DeadlineTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetTimeScale(1); }
};

TEST_F(DeadlineTest, NotRunningReportsNothingLeft) {
  Deadline never{};
  EXPECT_EQ(never.Remaining(), 0u);
  Deadline zero{};
  EXPECT_EQ(zero.Start(0), 0u);
  EXPECT_EQ(zero.Remaining(), 0u);
}

TEST_F(DeadlineTest, StartRecordsTickAndDuration) {
  Deadline d{};
  const uint32_t before = platform::TickCount();
  EXPECT_EQ(d.Start(5000), 5000u);
  const uint32_t after = platform::TickCount();
  EXPECT_EQ(d.duration, 5000u);
  EXPECT_LE(d.start - before, after - before);
  const uint32_t left = d.Remaining();
  EXPECT_LE(left, 5000u);
  EXPECT_GT(left, 5000u - kSlackMs);
}

// The tick count is moved to start + elapsed; the time left follows, also across the wrap.
TEST_F(DeadlineTest, RemainingFollowsElapsedTicks) {
  struct Case {
    uint32_t start;
    uint32_t duration;
    uint32_t elapsed;
  };
  const Case cases[] = {
      {1000000u, 1000, 0},
      {1000000u, 1000, 500},
      {1000000u, 1000, 1000},
      {1000000u, 1000, 5000},
      {1000000u, 1000, 0x80000000u},
      {0xFFFFFF00u, 1000, 0x200},
      {0xFFFFFFFFu, 60000, 30000},
      {0xFFFFFFF0u, 0xFFFFFFFFu, 100},
      {5u, 100, 0xFFFFFFF0u},
      // 10 ms before the wrap with 1000 ms: at the wrap, just after it, and at the end.
      {0xFFFFFFF6u, 1000, 10},
      {0xFFFFFFF6u, 1000, 20},
      {0xFFFFFFF6u, 1000, 999},
      {0xFFFFFFF6u, 1000, 1000},
      {0xFFFFFFF6u, 1000, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " duration " << c.duration << " elapsed "
                                    << c.elapsed);
    Deadline d{};
    d.duration = c.duration;
    d.start = c.start;
    platform::SetTickStart(c.start + c.elapsed);
    const uint32_t left = d.Remaining();
    if (c.elapsed >= c.duration) {
      EXPECT_EQ(left, 0u);
    } else {
      EXPECT_LE(left, c.duration - c.elapsed);
      EXPECT_GE(uint64_t{left} + kSlackMs, uint64_t{c.duration} - c.elapsed);
    }
  }
}

TEST_F(DeadlineTest, StartingAgainRestarts) {
  Deadline d{};
  d.Start(100);
  platform::SetTickStart(d.start + 1000);
  EXPECT_EQ(d.Remaining(), 0u);
  d.Start(100);
  EXPECT_GT(d.Remaining(), 0u);
  d.Start(0);
  EXPECT_EQ(d.Remaining(), 0u);
}

// A real wait started 10 ms before the wrap with 1000 ms: just after the wrap the time left is
// what the ticks since the start say, and it expires 1000 ms after its start, not earlier.
TEST_F(DeadlineTest, SurvivesTickWrapDuringWait) {
  platform::SetTickStart(0xFFFFFFFFu - 9);
  Deadline d{};
  d.Start(1000);
  ASSERT_GE(d.start, 0xFFFFFF00u) << "the tick count wrapped before the deadline started";
  EXPECT_GT(d.Remaining(), 0u);
  platform::SetTimeScale(20);  // 1000 ms of ticks in 50 ms

  uint32_t now = platform::TickCount();
  while (now >= d.start) now = platform::TickCount();
  const uint32_t left = d.Remaining();
  const uint32_t after = platform::TickCount();
  EXPECT_LE(left, 1000u - (now - d.start));
  EXPECT_GE(left, 1000u - (after - d.start));

  for (;;) {
    const uint32_t polled = platform::TickCount();
    if (d.Remaining() == 0) break;
    ASSERT_LT(polled - d.start, 1000u) << "time left after the duration had passed";
  }
  const uint32_t expired = platform::TickCount() - d.start;
  EXPECT_GE(expired, 1000u);
  EXPECT_LT(expired, 1000u + 20 * kSlackMs);
}

TEST_F(DeadlineTest, BusyDelayWaitsTheGivenTime) {
  uint32_t before = platform::TickCount();
  BusyDelay(30);
  uint32_t waited = platform::TickCount() - before;
  EXPECT_GE(waited, 30u);
  EXPECT_LT(waited, 30u + kSlackMs);

  before = platform::TickCount();
  BusyDelay(0);
  EXPECT_LT(platform::TickCount() - before, kSlackMs);
}

}  // namespace
