// The real clocks on POSIX: CLOCK_MONOTONIC, nanosleep, localtime_r.
#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock_source.h"

namespace platform {

// Both parts are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
uint64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// At scale 1 the tick count is the monotonic clock's.
uint64_t InitialTickMs() { return RealMs(); }

LocalTime RealLocalTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  tm parts;
  std::memset(&parts, 0, sizeof parts);
  localtime_r(&seconds, &parts);
  LocalTime t;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second shows as :59
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000L);
  t.weekday = parts.tm_wday;
  return t;
}

// Zero only yields the processor, and 0xFFFFFFFF never returns: pause() ends after a handled
// signal, hence its loop.
void RealSleep(uint32_t real) {
  if (real == 0) {
    sched_yield();
    return;
  }
  if (real == 0xFFFFFFFFu) {
    for (;;) pause();
  }
  // 2500 ms becomes 2 s and 500000000 ns. When a signal interrupts it, nanosleep stores the
  // remainder in left, so the retry sleeps only that.
  timespec left{static_cast<time_t>(real / 1000u), static_cast<long>(real % 1000u) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void RealYield() { sched_yield(); }

}  // namespace platform
