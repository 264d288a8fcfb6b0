// Deadline and BusyDelay on the platform tick count.
#include "support/deadline.h"

#include "platform/clock.h"

uint32_t Deadline::Start(uint32_t ms) {
  start = platform::TickCount();
  duration = ms;
  return ms;
}

uint32_t Deadline::Remaining() const {
  if (duration == 0) return 0;
  // Unsigned subtraction: a wrap of the tick count between start and now gives the true
  // elapsed time.
  const uint32_t elapsed = platform::TickCount() - start;
  if (elapsed >= duration) return 0;
  return duration - elapsed;
}

void BusyDelay(uint32_t ms) {
  Deadline wait{};
  wait.Start(ms);
  while (wait.Remaining() != 0) {
  }
}
