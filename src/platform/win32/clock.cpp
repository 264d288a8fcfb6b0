// The real clocks on Windows: the performance counter (GetTickCount moves in steps of 10 to
// 16 ms, too coarse for a test time scale of 1000) started at GetTickCount64's value, Sleep and
// GetLocalTime.
#include <windows.h>

#include "platform/clock_source.h"

namespace platform {

// Milliseconds of the performance counter (which never fails from Windows XP on).
uint64_t RealMs() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart) : 1u;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t counter = static_cast<uint64_t>(now.QuadPart);
  return counter / frequency * 1000u + counter % frequency * 1000u / frequency;
}

uint64_t InitialTickMs() { return GetTickCount64(); }

LocalTime RealLocalTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millisecond = st.wMilliseconds;
  t.weekday = st.wDayOfWeek;
  return t;
}

void RealSleep(uint32_t milliseconds) { Sleep(milliseconds); }

void RealYield() { SwitchToThread(); }

}  // namespace platform
