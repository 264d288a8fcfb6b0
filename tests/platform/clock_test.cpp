// Tests of the clock service: the time scale, a tick count started near its wrap, and the
// fixed local time with its weekday, advancing with the tick count.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/module.h"
#include "testlib/temp_root.h"

namespace {

using platform::LocalTime;

// Time scale and fixed time are settings of the whole process, so TearDown puts them back after
// each test, also when an assertion ended it early. Tests measure elapsed ticks as unsigned
// differences, which stay right when the count wraps, and leave wide upper bounds for a busy
// machine.
class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetTimeScale(1);
    platform::ClearFixedLocalTime();
  }
};

LocalTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
  // Zeroed first, so weekday and millisecond are 0. The weekday is not set here; the clock and the
  // calendar functions have to work it out from the date.
  LocalTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST_F(ClockTest, TickCountFollowsRealTimeAtScaleOne) {
  uint32_t start = platform::TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  uint32_t elapsed = platform::TickCount() - start;
  // The lower bound lies 10 ms under the sleep, which leaves room for a coarse tick count.
  EXPECT_GE(elapsed, 50u);
  EXPECT_LT(elapsed, 1000u);
}

TEST_F(ClockTest, TimeScaleSpeedsUpTicksAndSleeps) {
  platform::SetTimeScale(100);
  EXPECT_EQ(100u, platform::TimeScale());
  auto realStart = std::chrono::steady_clock::now();
  uint32_t start = platform::TickCount();
  platform::SleepMs(3000);  // 30 ms of real time
  uint32_t elapsed = platform::TickCount() - start;
  auto real = std::chrono::steady_clock::now() - realStart;
  EXPECT_GE(elapsed, 3000u);
  // 60000 ticks are 600 ms of real time at this scale. The limit on real time below is what shows
  // that the sleep did not take its full 3 seconds.
  EXPECT_LT(elapsed, 60000u);
  EXPECT_LT(real, std::chrono::milliseconds(1500));
}

TEST_F(ClockTest, ChangingTheScaleKeepsTheTickCountContinuous) {
  uint32_t before = platform::TickCount();
  platform::SetTimeScale(1000);
  // Read straight after the change: at scale 1000 one real millisecond adds 1000 ticks, so work
  // placed between these calls would use up the limit of 500.
  uint32_t after = platform::TickCount();
  EXPECT_LT(after - before, 500u);  // no jump by (uptime * 999)
  platform::SetTimeScale(1);
  EXPECT_LT(platform::TickCount() - after, 5000u);
}

struct ScaledCase {
  uint32_t scale;
  uint32_t libraryMs;
  // The expected value is rounded up: 1500 at scale 1000 gives 2, and 15 at scale 7 gives 3. A
  // wait of 1 thus stays 1 and does not turn into no wait, while 0xFFFFFFFF passes through
  // undivided.
  uint32_t realMs;
};

TEST_F(ClockTest, ScaledRealMsRoundsUpAndKeepsZeroAndForever) {
  const ScaledCase cases[] = {
      {1, 0, 0},       {1, 1, 1},    {1, 30000, 30000}, {1000, 30000, 30},
      {1000, 1500, 2}, {1000, 1, 1}, {1000, 0, 0},      {1000, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {7, 14, 2},      {7, 15, 3},
  };
  for (const ScaledCase& c : cases) {
    platform::SetTimeScale(c.scale);
    EXPECT_EQ(c.realMs, platform::ScaledRealMs(c.libraryMs)) << c.scale << " " << c.libraryMs;
  }
  platform::SetTimeScale(0);  // taken as 1
  EXPECT_EQ(1u, platform::TimeScale());
}

TEST_F(ClockTest, TickStartNearTheEndWrapsAndCountsOn) {
  // Sixteen ticks before the wrap, so the 40 ms sleep below is sure to cross it.
  platform::SetTickStart(0xFFFFFFF0u);
  uint32_t first = platform::TickCount();
  EXPECT_GE(first, 0xFFFFFFF0u);
  EXPECT_LE(first - 0xFFFFFFF0u, 10u);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  uint32_t later = platform::TickCount();
  EXPECT_LT(later, 1000u);  // wrapped past zero
  // The subtraction is done in 32 bits: a later count of 24 less 0xFFFFFFF0 gives 40, the ticks
  // that really passed.
  EXPECT_GE(static_cast<uint32_t>(later - first), 30u);
  EXPECT_LT(static_cast<uint32_t>(later - first), 1000u);
}

TEST_F(ClockTest, FixedLocalTimeHasItsWeekdayAndAdvancesWithTheScaledTicks) {
  // 2024-02-28 23:59:59 was a Wednesday; ten seconds on is Thursday the 29th (a leap year).
  platform::SetFixedLocalTime(MakeTime(2024, 2, 28, 23, 59, 59));
  LocalTime now = platform::Now();
  EXPECT_EQ(2024, now.year);
  EXPECT_EQ(2, now.month);
  EXPECT_EQ(28, now.day);
  EXPECT_EQ(23, now.hour);
  EXPECT_EQ(59, now.minute);
  EXPECT_EQ(59, now.second);
  EXPECT_EQ(3, now.weekday);
  // The scale changes after the time was fixed, so this also checks that the change does not make
  // the fixed time jump. The 10000 ms then take 100 ms of real time and lead from 23:59:59 to
  // 00:00:09.
  platform::SetTimeScale(100);
  platform::SleepMs(10000);
  now = platform::Now();
  EXPECT_EQ(2024, now.year);
  EXPECT_EQ(2, now.month);
  EXPECT_EQ(29, now.day);
  EXPECT_EQ(0, now.hour);
  EXPECT_EQ(0, now.minute);
  EXPECT_GE(now.second, 9);
  EXPECT_LE(now.second, 59);  // up to half a second of real delay
  EXPECT_EQ(4, now.weekday);
}

TEST_F(ClockTest, MovingTheTickStartDoesNotMoveTheFixedTime) {
  platform::SetFixedLocalTime(MakeTime(2023, 12, 31, 12, 0, 0));
  // The fixed time advances with the ticks, so the start is moved after it was set: if the move
  // counted as elapsed time, the date or hour below would differ.
  platform::SetTickStart(0xFFFFFF00u);
  LocalTime now = platform::Now();
  EXPECT_EQ(2023, now.year);
  EXPECT_EQ(31, now.day);
  EXPECT_EQ(12, now.hour);
  EXPECT_EQ(0, now.minute);
  EXPECT_LE(now.second, 1);
}

TEST_F(ClockTest, RealLocalTimeIsPlausible) {
  LocalTime now = platform::Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.weekday, 0);
  EXPECT_LE(now.weekday, 6);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
  // The milliseconds travel separately because the epoch value holds whole seconds. The weekday
  // that Now() gave must match the one worked out from the date.
  LocalTime back = platform::EpochSecondsToLocalTime(platform::LocalTimeToEpochSeconds(now), now.millisecond);
  EXPECT_EQ(now.weekday, back.weekday);
  EXPECT_EQ(now.day, back.day);
}

struct CalendarCase {
  LocalTime time;
  int64_t epochSeconds;
  // Counted from Sunday as 0: 1970-01-01 was a Thursday, 4.
  int weekday;
};

TEST_F(ClockTest, CalendarConversionsMatchKnownDates) {
  // The fields are converted without a time zone, so the first case is 0 wherever the test runs.
  // The others cover a leap day in a century year, one second past the signed 32-bit range, a
  // negative value that must fall on the day before, and March in 2100, which has no leap day.
  const CalendarCase cases[] = {
      {MakeTime(1970, 1, 1, 0, 0, 0), 0, 4},
      {MakeTime(2000, 2, 29, 12, 30, 15), 951827415, 2},
      {MakeTime(2038, 1, 19, 3, 14, 8), 2147483648LL, 2},
      {MakeTime(1969, 12, 31, 23, 59, 59), -1, 3},
      {MakeTime(2100, 3, 1, 0, 0, 0), 4107542400LL, 1},
  };
  for (const CalendarCase& c : cases) {
    EXPECT_EQ(c.epochSeconds, platform::LocalTimeToEpochSeconds(c.time)) << c.time.year;
    LocalTime back = platform::EpochSecondsToLocalTime(c.epochSeconds, 5);
    EXPECT_EQ(c.time.year, back.year);
    EXPECT_EQ(c.time.month, back.month);
    EXPECT_EQ(c.time.day, back.day);
    EXPECT_EQ(c.time.hour, back.hour);
    EXPECT_EQ(c.time.minute, back.minute);
    EXPECT_EQ(c.time.second, back.second);
    EXPECT_EQ(5, back.millisecond);
    EXPECT_EQ(c.weekday, back.weekday) << c.time.year;
  }
  // A month past December carries into the next year.
  EXPECT_EQ(platform::LocalTimeToEpochSeconds(MakeTime(2025, 1, 1, 0, 0, 0)),
            platform::LocalTimeToEpochSeconds(MakeTime(2024, 13, 1, 0, 0, 0)));
}

}  // namespace

namespace {

// Run by the test below in a second process of this program, whose environment holds the
// clock's settings: prints what the clock shows at its first use.
TEST(ClockEnvironmentTest, PrintForTheParent) {
  // In an ordinary run the variable is missing and the test is skipped; only the process started
  // by the parent prints.
  if (std::getenv("VELTECF_CLOCK_PROBE") == nullptr) GTEST_SKIP() << "run by SettingsComeFromTheEnvironment";
  uint32_t tick = platform::TickCount();
  platform::LocalTime t = platform::Now();
  std::printf("probe scale=%u tick=%u time=%04d-%02d-%02d %02d:%02d:%02d weekday=%d\n", platform::TimeScale(),
              tick, t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday);
}

TEST(ClockEnvironmentTest, SettingsComeFromTheEnvironment) {
  testlib::TempRoot root;
  const std::string output = root.HostDirectory() + "/probe.txt";
  const std::string program = platform::ProgramPath();
  std::string command;
  if (platform::FileRoot().empty()) {  // cmd.exe
    // No blank may stand before &&, because cmd.exe would take it into the value. The fixed time
    // holds a blank itself, so its whole assignment is quoted.
    command =
        "set VELTECF_CLOCK_PROBE=1&& set VELTECF_TIME_SCALE=50&& set VELTECF_TICK_START=4294967040&& "
        "set \"VELTECF_FIXED_TIME=2030-01-02 03:04:05\"&& \"" +
        program + "\" --gtest_filter=ClockEnvironmentTest.PrintForTheParent > \"" + output + "\"";
  } else {
    // Assignments in front of a command hold for that command only, so the environment of this
    // process stays as it was.
    command =
        "VELTECF_CLOCK_PROBE=1 VELTECF_TIME_SCALE=50 VELTECF_TICK_START=4294967040 "
        "VELTECF_FIXED_TIME='2030-01-02 03:04:05' '" +
        program + "' --gtest_filter=ClockEnvironmentTest.PrintForTheParent > '" + output + "'";
  }
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  std::FILE* f = std::fopen(output.c_str(), "r");
  ASSERT_NE(nullptr, f);
  char line[512];
  unsigned scale = 0, tick = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = -1;
  bool found = false;
  // The output also holds the test framework's own lines, so lines are read until one gives all
  // nine values. The format has to match the one printed by the child.
  while (!found && std::fgets(line, sizeof line, f) != nullptr)
    found = std::sscanf(line, "probe scale=%u tick=%u time=%d-%d-%d %d:%d:%d weekday=%d", &scale, &tick,
                        &year, &month, &day, &hour, &minute, &second, &weekday) == 9;
  std::fclose(f);
  ASSERT_TRUE(found);
  EXPECT_EQ(50u, scale);
  // The start is 256 ticks before the wrap, about 5 ms of real time at scale 50, so the child may
  // print a small number; the unsigned difference holds either way.
  EXPECT_LT(static_cast<uint32_t>(tick - 4294967040u), 50000u);  // at most a second of real time on
  EXPECT_EQ(2030, year);
  EXPECT_EQ(1, month);
  EXPECT_EQ(2, day);
  EXPECT_EQ(3, hour);
  EXPECT_EQ(4, minute);
  EXPECT_GE(second, 5);
  EXPECT_LE(second, 6);   // a few milliseconds of real time, 50 times faster
  EXPECT_EQ(3, weekday);  // a Wednesday
}

}  // namespace
