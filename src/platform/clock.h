// Clock service: the millisecond tick count, sleeps and the local time, with the test settings
// that make the library's time run faster, start the tick count near its wrap or fix the date.
#pragma once
#include <cstdint>

// The Windows headers define YieldProcessor as a macro (the pause instruction); a file that
// includes them before this header still sees the function below.
#undef YieldProcessor

namespace platform {

struct LocalTime {
  int year;         // four digits
  int month;        // 1..12
  int day;          // 1..31
  int hour;         // 0..23
  int minute;       // 0..59
  int second;       // 0..59
  int millisecond;  // 0..999
  int weekday;      // 0 Sunday .. 6 Saturday
};

// Milliseconds since an arbitrary start, 32 bits, wrapping as the Windows tick count does.
// Under a time scale of N the count advances N times faster than real time.
uint32_t TickCount();

// Sleeps the given library milliseconds (real time divided by the time scale).
void SleepMs(uint32_t milliseconds);

// Gives up the rest of the time slice.
void YieldProcessor();

// The local time (or the fixed test time, which advances with the tick count once set).
LocalTime Now();

// Converts a local time to and from seconds since 1970-01-01 00:00 local time (no zone rules:
// the calendar fields are taken as they stand). Used for file times and test clocks.
int64_t LocalTimeToEpochSeconds(const LocalTime& t);
LocalTime EpochSecondsToLocalTime(int64_t seconds, int millisecond);

// Test settings. They are also read once from the environment at the first call of any clock
// function: VELTECF_TIME_SCALE (N >= 1), VELTECF_TICK_START (the first tick count, decimal),
// VELTECF_FIXED_TIME ("YYYY-MM-DD hh:mm:ss").
void SetTimeScale(uint32_t factor);
uint32_t TimeScale();
void SetTickStart(uint32_t firstTick);
// Fixes the local time to t from now on; the fixed time advances with the tick count.
void SetFixedLocalTime(const LocalTime& t);
void ClearFixedLocalTime();

// Real milliseconds for a library time-out: milliseconds divided by the time scale, rounded up
// (so at least 1 when milliseconds is non-zero); 0xFFFFFFFF (wait forever) stays as it is.
// Waits of the sync service go through this.
uint32_t ScaledRealMs(uint32_t milliseconds);

}  // namespace platform
