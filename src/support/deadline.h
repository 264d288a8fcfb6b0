// Deadline: a millisecond timer on the platform tick count, polled by every wait loop of the
// system; and BusyDelay, a short wait that polls one without sleeping.
#pragma once
#include <cstdint>

// A zero-filled Deadline is valid and not running. Plain record: members of the objects that
// wait, or locals of the waiting function.
struct Deadline {
  uint32_t duration;  // milliseconds; 0 = not running
  uint32_t start;     // tick count when started

  // Starts (or restarts) the deadline for ms milliseconds from now; returns ms.
  uint32_t Start(uint32_t ms);
  // Milliseconds left; 0 when not running or expired. Correct across a wrap of the tick count.
  uint32_t Remaining() const;
};
static_assert(sizeof(Deadline) == 8, "Deadline is two 32-bit fields");

// Waits ms milliseconds by polling a Deadline, without sleeping and without pumping messages.
void BusyDelay(uint32_t ms);
