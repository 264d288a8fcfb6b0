// Tests of the packed date-time conversions: every day from 2004 to 2052 against a calendar,
// summer time, the validity tests and filling a record from the local clock.
#include "support/packed_date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/clock.h"

namespace {

// Checks conversion between packed records, whose year byte counts from 2000, and seconds since
// 01/01/2004, along with validity and filling from the clock. The helpers supply a separate
// calendar and build records from plain integers without range checks, so the tests can also make
// invalid ones. One test walks the whole range with its own day count; the others pin single
// values, refusals and boundaries. Tests that read the clock fix it first, and their fixture
// releases it afterwards.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly. February gives 29 in 2004 and 28 in
// 2005.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The year is the stored byte, such as 4 for 2004. A full 2004 would be cut to 212 by the cast.
PackedDate Date(int day, int month, int year) {
  return PackedDate{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year)};
}

// Summer time is the top bit of the seconds byte, so 59 in summer is stored as 187. Seconds must
// stay below 128 or they would set that bit themselves.
PackedDateTime DateTime(int hour, int minute, int second, bool summer, PackedDate date) {
  PackedDateTime t{};
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second | (summer ? 0x80 : 0));
  t.date = date;
  return t;
}

::testing::AssertionResult SameDate(const PackedDate& got, int day, int month, int year) {
  if (got.day == day && got.month == month && got.year == year) {
    return ::testing::AssertionSuccess();
  }
  // Without the casts the uint8_t fields would print as characters.
  return ::testing::AssertionFailure()
         << "got " << int(got.day) << "/" << int(got.month) << "/" << int(got.year) << ", expected " << day
         << "/" << month << "/" << year;
}

TEST(PackedDateTimeLayout, BytesInStoredOrder) {
  PackedDateTime t = DateTime(13, 14, 15, true, Date(16, 7, 18));
  uint8_t bytes[6];
  std::memcpy(bytes, &t, sizeof bytes);
  const uint8_t expected[6] = {13, 14, 15 | 0x80, 16, 7, 18};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 6));
  // Date() gives access to the stored date itself, so a write through it must show in the record.
  t.Date().day = 1;
  EXPECT_EQ(t.date.day, 1);
}

// Walks the calendar day by day: seconds, conversion back (at the start and end of the day),
// summer time at 23:00 standard (the next day) and validity, all against the day count.
TEST(PackedDateCalendar, EveryDayFrom2004To2052) {
  // Days since 01/01/2004, counted by the loop and so independent of the conversions under test.
  uint32_t dayIndex = 0;
  int previousDay = 0, previousMonth = 0, previousYear = 0;
  for (int year = 2004; year <= 2052; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int days = DaysInMonth(year, month);
      for (int day = 1; day <= days; ++day, ++dayIndex) {
        SCOPED_TRACE(testing::Message() << day << "/" << month << "/" << year);
        const PackedDate date = Date(day, month, year - 2000);
        const uint32_t start = dayIndex * 86400u;
        ASSERT_EQ(DateToSeconds(&date), start);
        PackedDate back{};
        ASSERT_EQ(SecondsToPackedDate(&back, start, 0), &back);
        ASSERT_TRUE(SameDate(back, day, month, year - 2000));
        SecondsToPackedDate(&back, start + 86399, 0);
        ASSERT_TRUE(SameDate(back, day, month, year - 2000));
        // The flag adds an hour: 82799 + 3600 = 86399, the last second of the same day.
        SecondsToPackedDate(&back, start + 82799, 1);  // 22:59:59 standard, 23:59:59 summer
        ASSERT_TRUE(SameDate(back, day, month, year - 2000));
        // On the first day start is 0, and start - 3600 would wrap to a huge unsigned value. There
        // is no previous day to compare with either.
        if (dayIndex > 0) {
          SecondsToPackedDate(&back, start - 3600, 1);  // 23:00 standard the day before
          ASSERT_TRUE(SameDate(back, day, month, year - 2000));
          // The same instant without the flag stays on the day before, so the two calls differ by
          // the added hour alone.
          SecondsToPackedDate(&back, start - 3600, 0);
          ASSERT_TRUE(SameDate(back, previousDay, previousMonth, previousYear - 2000));
        }
        ASSERT_TRUE(IsValidPackedDate(&date));
        // One day too many, such as 29/2/2005. It means something at the end of a month only,
        // hence the test on the last day.
        const PackedDate pastEnd = Date(days + 1, month, year - 2000);
        if (day == days) {
          ASSERT_FALSE(IsValidPackedDate(&pastEnd));
        }
        previousDay = day;
        previousMonth = month;
        previousYear = year;
      }
    }
  }
  EXPECT_EQ(dayIndex, 17898u);  // 49 years, 13 of them leap years
}

TEST(PackedDateCalendar, FixedPoints) {
  struct Case {
    PackedDate date;
    uint32_t seconds;
  };
  // 29/2/2004 follows 31 + 28 days, giving 59. 01/01/2005 follows a leap year: 366 * 86400 =
  // 31622400.
  const Case cases[] = {
      {{1, 1, 4}, 0},         {{29, 2, 4}, 59u * 86400}, {{1, 3, 4}, 60u * 86400},
      {{1, 1, 5}, 31622400u}, {{31, 12, 4}, 31536000u},  {{31, 12, 52}, 1546300800u},  // 17897 days
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.date.day) << "/" << int(c.date.month) << "/"
                                    << int(c.date.year));
    EXPECT_EQ(DateToSeconds(&c.date), c.seconds);
    PackedDate back{};
    SecondsToPackedDate(&back, c.seconds, 0);
    EXPECT_TRUE(SameDate(back, c.date.day, c.date.month, c.date.year));
  }
}

TEST(PackedDateCalendar, DateToSecondsRefusesIncompleteDates) {
  // A refused date gives 0, the same result as the valid 01/01/2004, so the return value alone
  // cannot tell them apart.
  const PackedDate refused[] = {{1, 1, 3}, {0, 1, 10}, {1, 0, 10}, {1, 13, 10}, {255, 255, 255}};
  for (const PackedDate& d : refused) EXPECT_EQ(DateToSeconds(&d), 0u);
  EXPECT_EQ(DateToSeconds(nullptr), 0u);
}

// 31/12/2004 23:30:00 standard time is 00:30 summer time on 01/01/2005.
TEST(PackedDateCalendar, SummerTimeMovesIntoNextYear) {
  // 31620600 is 1800 seconds before 2005 begins; the summer hour carries it to 1800 seconds after.
  PackedDate out{};
  SecondsToPackedDate(&out, 31620600u, 1);
  EXPECT_TRUE(SameDate(out, 1, 1, 5));
  SecondsToPackedDate(&out, 31620600u, 0);
  EXPECT_TRUE(SameDate(out, 31, 12, 4));
  EXPECT_EQ(SecondsToPackedDate(nullptr, 0, 0), nullptr);
}

// Any seconds count (even past 2052) gives a plausible date, never an out-of-table month.
TEST(PackedDateCalendar, AnySecondsCountGivesAPlausibleDate) {
  // The fixed seed repeats the same values in each run.
  std::mt19937 random(20040101);
  for (int i = 0; i < 20000; ++i) {
    // The first two rounds take the largest counts. The second has the summer flag, where one more
    // hour exceeds 32 bits.
    const uint32_t seconds = i < 2 ? 0xFFFFFFFFu - static_cast<uint32_t>(i) : random();
    PackedDate out{};
    SecondsToPackedDate(&out, seconds, i % 2);
    ASSERT_GE(out.month, 1);
    ASSERT_LE(out.month, 12);
    ASSERT_GE(out.day, 1);
    ASSERT_LE(out.day, 31);
  }
}

TEST(PackedDateTimeSeconds, TimeOfDayAndSummerTime) {
  EXPECT_EQ(DateTime(10, 0, 0, false, Date(1, 1, 4)).TimeOfDaySeconds(), 36000u);
  // Summer time is converted back to standard: 10:00 becomes 09:00, or 9 * 3600 = 32400.
  EXPECT_EQ(DateTime(10, 0, 0, true, Date(1, 1, 4)).TimeOfDaySeconds(), 32400u);
  EXPECT_EQ(DateTime(23, 59, 59, false, Date(1, 1, 4)).TimeOfDaySeconds(), 86399u);
  // 00:30 summer time on 02/01/2004 is 23:30 standard time on 01/01/2004.
  EXPECT_EQ(DateTime(0, 30, 0, true, Date(2, 1, 4)).ToSeconds(), 84600u);
  EXPECT_EQ(DateTime(12, 34, 56, false, Date(1, 1, 5)).ToSeconds(), 31622400u + 45296u);
}

TEST(PackedDateTimeSeconds, IncompleteDatesGiveTimeOfDayOrZero) {
  // Years 2002 and 2003 leave just the time of day: 3600 + 120 + 3 = 3723. Year 2001, or a zero
  // day or month, gives 0 even though the time is valid.
  EXPECT_EQ(DateTime(1, 2, 3, false, Date(5, 6, 3)).ToSeconds(), 3723u);
  EXPECT_EQ(DateTime(1, 2, 3, false, Date(5, 6, 2)).ToSeconds(), 3723u);
  const PackedDate zeroDates[] = {{5, 6, 1}, {0, 6, 10}, {5, 0, 10}};
  for (const PackedDate& d : zeroDates) EXPECT_EQ(DateTime(1, 2, 3, false, d).ToSeconds(), 0u);
}

TEST(PackedDateValidity, Dates) {
  struct Case {
    PackedDate date;
    bool valid;
  };
  // Years are accepted from 4 to 52, and the day limit follows the month and leap year: 29
  // February fails in 2005 and passes in 2008.
  const Case cases[] = {
      {{31, 4, 4}, false}, {{29, 2, 5}, false},    {{1, 1, 3}, false},   {{1, 1, 53}, false},
      {{0, 1, 10}, false}, {{1, 0, 10}, false},    {{1, 13, 10}, false}, {{32, 1, 10}, false},
      {{0, 0, 10}, false}, {{200, 12, 52}, false}, {{29, 2, 8}, true},   {{31, 12, 52}, true},
      {{1, 1, 4}, true},   {{30, 6, 30}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidPackedDate(&c.date), c.valid)
        << int(c.date.day) << "/" << int(c.date.month) << "/" << int(c.date.year);
  }
  EXPECT_FALSE(IsValidPackedDate(nullptr));
}

TEST(PackedDateValidity, Times) {
  struct Case {
    int hour, minute, second;
    bool summer;
    bool valid;
  };
  // The flag must be masked off before the limit is tested: 59 with summer time is valid, 60 with
  // it is not. 127 fills the seven value bits with the flag clear.
  const Case cases[] = {
      {23, 59, 59, false, true},  {23, 59, 59, true, true},  {0, 0, 0, false, true},
      {24, 0, 0, false, false},   {12, 60, 0, false, false}, {12, 0, 60, true, false},
      {12, 0, 127, false, false},
  };
  for (const Case& c : cases) {
    const PackedDateTime t = DateTime(c.hour, c.minute, c.second, c.summer, Date(1, 1, 4));
    EXPECT_EQ(IsValidPackedTime(&t), c.valid) << c.hour << ":" << c.minute << ":" << c.second;
  }
  EXPECT_FALSE(IsValidPackedTime(nullptr));
}

class PackedDateTimeNow : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a fixed time does not leak into later tests.
  void TearDown() override { platform::ClearFixedLocalTime(); }
};

TEST_F(PackedDateTimeNow, SetNowFillsFromTheLocalClockWithoutSummerFlag) {
  platform::LocalTime fixed{};
  fixed.year = 2010;
  fixed.month = 1;
  fixed.day = 15;
  fixed.hour = 10;
  fixed.minute = 20;
  fixed.second = 30;
  platform::SetFixedLocalTime(fixed);
  PackedDateTime t;
  // Starts with the summer bit set and each field out of range, so a field that SetNow left alone
  // would fail the checks below.
  std::memset(&t, 0xFF, sizeof t);
  const uint32_t seconds = t.SetNow();
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 20);
  EXPECT_EQ(t.second & 0x80, 0);
  // One second of progress is allowed; the expected total below uses the second actually stored.
  EXPECT_GE(t.second, 30);
  EXPECT_LE(t.second, 31);
  EXPECT_TRUE(SameDate(t.date, 15, 1, 10));
  // 2010-01-15 is day 2206 after 2004-01-01.
  EXPECT_EQ(seconds, 2206u * 86400 + 37230u + (t.second - 30u));
}

TEST_F(PackedDateTimeNow, FillDateTimeNowKeepsTheYearWithinTheCentury) {
  platform::LocalTime fixed{};
  fixed.year = 2052;
  fixed.month = 12;
  fixed.day = 31;
  fixed.hour = 23;
  fixed.minute = 59;
  fixed.second = 0;
  platform::SetFixedLocalTime(fixed);
  PackedDateTime t{};
  FillDateTimeNow(&t);
  EXPECT_TRUE(SameDate(t.date, 31, 12, 52));
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.second & 0x80, 0);
  // Passes if the call returns, as a null record gives nothing to compare.
  FillDateTimeNow(nullptr);
}

}  // namespace
