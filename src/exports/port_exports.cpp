// The exports that open and close the printer connection: they take the API lock without the
// connect step, and the close retries while the device thread is still busy.
#include <cstdint>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/sale/port_operations.h"
#include "platform/clock.h"
#include "veltecf_call.h"

namespace {

constexpr int kCloseTries = 5;
constexpr uint32_t kCloseRetryMs = 1000;

}  // namespace

// The open writes its own call and "retorno" lines (the start-up loader's), so the leave step
// adds none; no window is brought to the front after it.
extern "C" int32_t VELTECF_CALL ECF_AbrePortaSerial() noexcept {
  bool entered = false;
  try {
    // Never run beside the holder of the lock: without it nothing is opened.
    if (AcquireApiSemaphore() == 0) return 0;
    entered = true;
    ResetPending = 0;
    const int32_t value = AbrePortaSerial();
    entered = false;
    LastReturn = value;
    ForegroundDeadline.Start(0);
    RecordedForegroundWindow = 0;
    return LeaveApiCall(value, true);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

// The open with a work path (and the transport flag): the same steps as ECF_AbrePortaSerial; a
// missing path with a flag other than 0 answers -2 without a line of its own.
extern "C" int32_t VELTECF_CALL ECF_AbreLiaisonK(int32_t flag, const char* path) noexcept {
  bool entered = false;
  try {
    if (AcquireApiSemaphore() == 0) return 0;
    entered = true;
    ResetPending = 0;
    const int32_t value = AbreLiaisonK(flag, path);
    entered = false;
    LastReturn = value;
    ForegroundDeadline.Start(0);
    RecordedForegroundWindow = 0;
    return LeaveApiCall(value, true);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

// 1 closed; 0 when there was nothing to close, the device thread never stood by, or the lock
// was already closed by an earlier close (then nothing is written).
extern "C" int32_t VELTECF_CALL ECF_FechaPortaSerial() noexcept {
  bool entered = false;
  try {
    if (!ApiSemaphoreExists()) return 0;
    if (AcquireApiSemaphore() == 0) return 0;
    entered = true;
    int32_t value = FechaPortaSerial();
    for (int attempt = 1; value == kClosePortThreadBusy; ++attempt) {
      platform::SleepMs(kCloseRetryMs);
      if (attempt == kCloseTries) break;
      value = FechaPortaSerial();
    }
    if (value < 0) value = 0;
    entered = false;
    LeaveClosePortCall(value);
    CloseApiSemaphore();
    return value;
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}
