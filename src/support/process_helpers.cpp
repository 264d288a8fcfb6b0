// Process helpers: sliced semaphore waits with the message pump, and the fixed answers.
#include "support/process_helpers.h"

#include "platform/clock.h"

// Guards two shared resources with semaphores that are set from elsewhere. A caller pairs a wait
// with the matching release, and both ends treat a null pointer as nothing to lock. The shared
// wait loop polls in short slices and pumps window messages between them, so window handlers can
// run while a caller is still inside its wait.
platform::Semaphore* MatrixLinkSemaphore = nullptr;
platform::Semaphore* MatrixMailboxSemaphore = nullptr;

namespace {

constexpr uint32_t kWaitSliceMs = 10;

bool WaitInSlices(platform::Semaphore* semaphore, uint32_t milliseconds) {
  if (semaphore == nullptr) return true;
  uint32_t remaining = milliseconds;
  while (remaining > 0) {
    const uint32_t slice = remaining < kWaitSliceMs ? remaining : kWaitSliceMs;
    if (semaphore->Wait(slice)) return true;
    platform::YieldProcessor();
    platform::PumpWindowMessages(0);
    // An endless wait leaves the count alone and ends only with the semaphore taken; 25 ms is
    // spent as 10, 10 and 5.
    if (milliseconds != platform::kWaitForever) remaining -= slice;
  }
  return false;
}

}  // namespace

bool WaitMatrixLinkLock(uint32_t milliseconds) {
  return WaitInSlices(MatrixLinkSemaphore, milliseconds);
}

bool WaitMatrixMailboxLock(uint32_t milliseconds) {
  return WaitInSlices(MatrixMailboxSemaphore, milliseconds);
}

void ReleaseMatrixLinkLock() {
  if (MatrixLinkSemaphore != nullptr) MatrixLinkSemaphore->Release();
}

void ReleaseMatrixMailboxLock() {
  if (MatrixMailboxSemaphore != nullptr) MatrixMailboxSemaphore->Release();
}

bool PumpMessages(uint32_t /*ignored*/, platform::WindowHandle window) {
  platform::PumpWindowMessages(window);
  return true;
}

bool AlwaysTrue() { return true; }

bool AlwaysFalse() { return false; }
