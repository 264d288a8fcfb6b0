// The clock service's logic shared by both systems: the library's own millisecond time (test
// time scale, tick start near the wrap, fixed local time), the settings read from the
// environment, and the calendar conversions. The system files give only the real clocks.
#include "platform/clock.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock_source.h"

namespace platform {
namespace {

// The scale, the anchors and the tick start, read together without the lock: the tick count is
// asked for around every byte on the line. Writers (under the lock) make `version` odd while
// they change them, readers read again until they saw one even version throughout.
struct TimeBase {
  uint32_t scale;
  uint64_t realAnchor;
  uint64_t libraryAnchor;
  uint32_t tickOffset;

  uint64_t LibraryMs() const { return libraryAnchor + (RealMs() - realAnchor) * scale; }
};

// The library's own time: a 64-bit millisecond count that runs `scale` times faster than the
// system's monotonic clock. The tick count is its low 32 bits plus an offset (the tick start), so that
// moving the tick count never moves the fixed local time.
struct ClockState {
  std::mutex lock;
  std::atomic<uint32_t> version{0};
  std::atomic<uint32_t> scale{1};
  std::atomic<uint64_t> realAnchor{0};     // real ms at the last change of scale
  std::atomic<uint64_t> libraryAnchor{0};  // library ms at that moment
  std::atomic<uint32_t> tickOffset{0};
  bool fixed = false;
  int64_t fixedEpochMs = 0;     // the fixed local time, ms since 1970 ...
  uint64_t fixedLibraryMs = 0;  // ... at this library ms

  ClockState() {
    realAnchor.store(RealMs());
    libraryAnchor.store(InitialTickMs());
    ReadEnvironment();
  }

  TimeBase Base() const {
    for (;;) {
      const uint32_t before = version.load(std::memory_order_acquire);
      TimeBase base{scale.load(std::memory_order_relaxed), realAnchor.load(std::memory_order_relaxed),
                    libraryAnchor.load(std::memory_order_relaxed),
                    tickOffset.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1u) == 0 && version.load(std::memory_order_relaxed) == before) return base;
    }
  }
  // Changes the time base; called with the lock held.
  void SetBase(const TimeBase& base) {
    const uint32_t v = version.load(std::memory_order_relaxed);
    version.store(v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    scale.store(base.scale, std::memory_order_relaxed);
    realAnchor.store(base.realAnchor, std::memory_order_relaxed);
    libraryAnchor.store(base.libraryAnchor, std::memory_order_relaxed);
    tickOffset.store(base.tickOffset, std::memory_order_relaxed);
    version.store(v + 2, std::memory_order_release);
  }

  uint64_t LibraryMs() const { return Base().LibraryMs(); }

  void ReadEnvironment();
};

ClockState& State() {
  static ClockState state;
  return state;
}

bool ParseUnsigned(const char* text, uint64_t limit, uint64_t* out) {
  if (text == nullptr || *text == '\0') return false;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, base);
  if (errno != 0 || end == text || *end != '\0' || value > limit) return false;
  *out = value;
  return true;
}

// "YYYY-MM-DD hh:mm:ss"
bool ParseFixedTime(const char* text, LocalTime* out) {
  if (text == nullptr) return false;
  LocalTime t{};
  char tail = 0;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &tail) != 6)
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0)
    return false;
  *out = t;
  return true;
}

void ClockState::ReadEnvironment() {
  uint64_t value = 0;
  if (ParseUnsigned(std::getenv("VELTECF_TIME_SCALE"), 1000000u, &value) && value >= 1)
    scale.store(static_cast<uint32_t>(value));
  if (ParseUnsigned(std::getenv("VELTECF_TICK_START"), 0xFFFFFFFFu, &value))
    tickOffset.store(static_cast<uint32_t>(value) - static_cast<uint32_t>(LibraryMs()));
  LocalTime t;
  if (ParseFixedTime(std::getenv("VELTECF_FIXED_TIME"), &t)) {
    fixed = true;
    fixedEpochMs = LocalTimeToEpochSeconds(t) * 1000;
    fixedLibraryMs = LibraryMs();
  }
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

uint32_t TickCount() {
  const TimeBase base = State().Base();
  return static_cast<uint32_t>(base.LibraryMs()) + base.tickOffset;
}

void SleepMs(uint32_t milliseconds) { RealSleep(ScaledRealMs(milliseconds)); }

void YieldProcessor() { RealYield(); }

LocalTime Now() {
  ClockState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fixed) {
      int64_t ms = s.fixedEpochMs + static_cast<int64_t>(s.LibraryMs() - s.fixedLibraryMs);
      return EpochSecondsToLocalTime(FloorDiv(ms, 1000), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000));
    }
  }
  return RealLocalTime();
}

int64_t LocalTimeToEpochSeconds(const LocalTime& t) {
  // Months past 12 or before 1 carry into the year; days, hours and the rest simply add up.
  int64_t month0 = static_cast<int64_t>(t.month) - 1;
  int64_t year = t.year + FloorDiv(month0, 12);
  month0 -= FloorDiv(month0, 12) * 12;
  int64_t days = DaysFromCivil(year, month0 + 1, 1) + (static_cast<int64_t>(t.day) - 1);
  return days * 86400 + static_cast<int64_t>(t.hour) * 3600 + static_cast<int64_t>(t.minute) * 60 + t.second;
}

LocalTime EpochSecondsToLocalTime(int64_t seconds, int millisecond) {
  int64_t days = FloorDiv(seconds, 86400);
  int64_t rest = seconds - days * 86400;
  // Civil date from days (the inverse of DaysFromCivil).
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  LocalTime t;
  t.year = static_cast<int>(yoe + era * 400 + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.millisecond = millisecond < 0 ? 0 : (millisecond > 999 ? 999 : millisecond);
  t.weekday = static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
  return t;
}

void SetTimeScale(uint32_t factor) {
  ClockState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  TimeBase base = s.Base();
  uint64_t now = RealMs();
  base.libraryAnchor += (now - base.realAnchor) * base.scale;
  base.realAnchor = now;
  base.scale = factor == 0 ? 1 : factor;
  s.SetBase(base);
}

uint32_t TimeScale() {
  return State().scale.load(std::memory_order_relaxed);
}

void SetTickStart(uint32_t firstTick) {
  ClockState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  TimeBase base = s.Base();
  base.tickOffset = firstTick - static_cast<uint32_t>(base.LibraryMs());
  s.SetBase(base);
}

void SetFixedLocalTime(const LocalTime& t) {
  ClockState& s = State();
  int64_t epochMs =
      LocalTimeToEpochSeconds(t) * 1000 + (t.millisecond > 0 && t.millisecond < 1000 ? t.millisecond : 0);
  std::lock_guard<std::mutex> guard(s.lock);
  s.fixed = true;
  s.fixedEpochMs = epochMs;
  s.fixedLibraryMs = s.LibraryMs();
}

void ClearFixedLocalTime() {
  ClockState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.fixed = false;
}

uint32_t ScaledRealMs(uint32_t milliseconds) {
  if (milliseconds == 0 || milliseconds == 0xFFFFFFFFu) return milliseconds;
  uint32_t scale = TimeScale();
  uint32_t real = milliseconds / scale + (milliseconds % scale != 0);  // never shorter than asked
  return real;
}

}  // namespace platform
