// Packed date-time records and their seconds counts since 2004-01-01 00:00 standard time.
#include "support/packed_date_time.h"

#include "platform/clock.h"

const uint16_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kDaysPerCycle = 1461;  // four years, the last one a leap year
// Days from 2001-01-01, the start of a cycle, to 2004-01-01.
constexpr uint32_t kCycleStartToEpoch = 1095;
// Day of a cycle that is 29 February of its leap year (3 x 365 + 59).
constexpr uint32_t kLeapDayOfCycle = 1154;
constexpr uint8_t kSecondMask = 0x7F;

// The range of valid dates, of which only the years are compared.
constexpr PackedDate kFirstValidDate = {1, 1, 4};
constexpr PackedDate kLastValidDate = {1, 1, 52};

}  // namespace

void FillDateTimeNow(PackedDateTime* record) {
  if (record == nullptr) return;
  const platform::LocalTime now = platform::Now();
  record->hour = static_cast<uint8_t>(now.hour);
  record->minute = static_cast<uint8_t>(now.minute);
  record->second = static_cast<uint8_t>(now.second & kSecondMask);
  record->date.day = static_cast<uint8_t>(now.day);
  record->date.month = static_cast<uint8_t>(now.month);
  record->date.year = static_cast<uint8_t>(now.year % 100);
}

uint32_t PackedDateTime::SetNow() {
  FillDateTimeNow(this);
  return ToSeconds();
}

uint32_t PackedDateTime::TimeOfDaySeconds() const {
  uint32_t seconds = hour * 3600u + minute * 60u + (second & kSecondMask);
  if ((second & kDaylightSavingFlag) != 0) seconds -= kSecondsPerHour;
  return seconds;
}

uint32_t PackedDateTime::ToSeconds() const {
  if (date.year < 2 || date.day == 0 || date.month == 0) return 0;
  return TimeOfDaySeconds() + DateToSeconds(&date);
}

uint32_t DateToSeconds(const PackedDate* date) {
  if (date == nullptr) return 0;
  const uint32_t y = date->year;
  const uint32_t m = date->month;
  const uint32_t d = date->day;
  if (y < 4 || d == 0 || m == 0 || m > 12) return 0;
  uint32_t days = kDaysBeforeMonth[m - 1] + y / 4 + 365 * y + d - 1461;
  // Years 2004..2099 need no century rule.
  if (y % 4 == 0 && m < 3) days -= 1;
  return days * kSecondsPerDay;
}

PackedDate* SecondsToPackedDate(PackedDate* out, uint32_t seconds, int summer) {
  if (out == nullptr) return out;
  if (summer != 0) seconds += kSecondsPerHour;
  const uint32_t days = seconds / kSecondsPerDay;
  const uint32_t cycleDay = days + kCycleStartToEpoch;
  uint32_t r = cycleDay % kDaysPerCycle;
  const bool leapDay = r == kLeapDayOfCycle;
  // From the leap day on, the cycle's last year is counted as a common year.
  if (r >= kLeapDayOfCycle) r -= 1;
  const uint32_t year = 4 * (cycleDay / kDaysPerCycle) + r / 365 + 1;
  const uint32_t dayOfYear = r % 365;
  // The estimate (doy + 1) / 30 is the month or one below it (0 for the first days of January).
  uint32_t month = (dayOfYear + 1) / 30;
  if (dayOfYear >= kDaysBeforeMonth[month]) month += 1;
  const uint32_t day = dayOfYear - kDaysBeforeMonth[month - 1] + 1 + (leapDay ? 1 : 0);
  out->day = static_cast<uint8_t>(day);
  out->month = static_cast<uint8_t>(month);
  out->year = static_cast<uint8_t>(year);
  return out;
}

bool IsValidPackedTime(const PackedDateTime* record) {
  if (record == nullptr) return false;
  return record->hour < 24 && record->minute < 60 && (record->second & kSecondMask) < 60;
}

bool IsValidPackedDate(const PackedDate* date) {
  if (date == nullptr) return false;
  if (date->year < kFirstValidDate.year || date->year > kLastValidDate.year) return false;
  // Without a day and a month the conversion gives second 0, which would read back as the
  // first day of 2004 and pass a day-1 date of any month 0.
  if (date->day < 1 || date->month < 1 || date->month > 12) return false;
  PackedDate back{};
  SecondsToPackedDate(&back, DateToSeconds(date), 0);
  return back.day == date->day;
}
