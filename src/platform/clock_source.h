// The real clocks behind the clock service, one implementation per system: the shared logic in
// clock.cpp scales them and fixes them for tests.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace platform {

// Real milliseconds of a monotonic clock.
uint64_t RealMs();
// Where the library's millisecond count starts (the system's own tick count where it has one).
uint64_t InitialTickMs();
// The system's local time.
LocalTime RealLocalTime();
// Sleeps real milliseconds (0 yields; 0xFFFFFFFF sleeps for ever).
void RealSleep(uint32_t milliseconds);
void RealYield();

}  // namespace platform
