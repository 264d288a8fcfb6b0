// Process helpers: the waits on the dot-matrix driver's two semaphores, the message pump front
// and the two fixed answers used where an interface asks a question.
#pragma once
#include <cstdint>

#include "platform/sync.h"
#include "platform/ui.h"

// The dot-matrix driver's link semaphore (held from the start to the end of each of its
// operations) and its TX/RX thread's mailbox semaphore. Set by the driver while they exist;
// null while they do not.
extern platform::Semaphore* MatrixLinkSemaphore;
extern platform::Semaphore* MatrixMailboxSemaphore;

// Waits up to the time for the link semaphore in slices of 10 ms, yielding the processor and
// running the window-message pump after each slice, so that the caller's windows stay alive.
// True when taken or when the semaphore does not exist; false when the time is 0 or ran out.
bool WaitMatrixLinkLock(uint32_t milliseconds);
// The same for the mailbox semaphore.
bool WaitMatrixMailboxLock(uint32_t milliseconds);
// Release one count of the respective semaphore (nothing when it does not exist).
void ReleaseMatrixLinkLock();
void ReleaseMatrixMailboxLock();

// Runs the window-message pump once for the window; returns true.
bool PumpMessages(uint32_t ignored, platform::WindowHandle window);

// Answers for interfaces whose question always has the same answer (AlwaysFalse is also the
// daylight-saving test of the packed date-time).
bool AlwaysTrue();
bool AlwaysFalse();
