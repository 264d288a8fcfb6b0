// Packed dates and times as the printers report them (day, month, year - 2000, hour, minute,
// second with a summer-time bit) and their conversion to seconds since 2004-01-01 00:00.
#pragma once
#include <cstddef>
#include <cstdint>

// Three-byte date: day 1..31, month 1..12, year within the century (year - 2000).
struct PackedDate {
  uint8_t day;
  uint8_t month;
  uint8_t year;
};
static_assert(sizeof(PackedDate) == 3, "PackedDate is 3 stored bytes");

// Bit 7 of PackedDateTime::second: the time is summer time (one hour ahead of standard time).
constexpr uint8_t kDaylightSavingFlag = 0x80;

// Six-byte date-time: hour, minute, second (bits 0-6; bit 7 kDaylightSavingFlag), then the
// PackedDate at offset 3 (its day, month and year are reached as date.day and so on).
struct PackedDateTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  PackedDate date;

  // Fills the record from the local clock (the summer-time bit is never set) and returns its
  // seconds count.
  uint32_t SetNow();
  // hour x 3600 + minute x 60 + second, minus 3600 when the summer-time bit is set (modulo
  // 2^32); no range check.
  uint32_t TimeOfDaySeconds() const;
  // Seconds since 2004-01-01 00:00 standard time; 0 when the year byte is below 2 or the day
  // or month is 0; years 2 and 3 give the time of day alone.
  uint32_t ToSeconds() const;
  // Bytes 3..5 as a PackedDate.
  PackedDate& Date() { return date; }
  const PackedDate& Date() const { return date; }
};
static_assert(sizeof(PackedDateTime) == 6, "PackedDateTime is 6 stored bytes");
static_assert(offsetof(PackedDateTime, date) == 3, "the date part starts at byte 3");

// Days before each month of a common year, months 1..12, then 365 (the end of December).
extern const uint16_t kDaysBeforeMonth[13];

// Writes the local time into the record: hour, minute, second, day, month, year % 100; the
// summer-time bit is 0. A null record is ignored.
void FillDateTimeNow(PackedDateTime* record);

// Seconds from 2004-01-01 00:00 to the start of the date; 0 when the year is below 4, the day
// is 0, or the month is 0 or above 12 (or the date is null).
uint32_t DateToSeconds(const PackedDate* date);

// The date of a seconds count (plus one hour first when summer is non-zero); returns out.
// A null out is returned as it is.
PackedDate* SecondsToPackedDate(PackedDate* out, uint32_t seconds, int summer);

// Hour < 24, minute < 60 and second (bits 0-6) < 60; the summer-time bit is ignored.
bool IsValidPackedTime(const PackedDateTime* record);

// A real calendar date from 01/01/2004 to 31/12/2052: year 4..52, month 1..12, day at least 1,
// and the date survives the conversion to seconds and back.
bool IsValidPackedDate(const PackedDate* date);
