// The frame of every exported call: attach and detach of the library, the API lock, the enter
// and leave steps around an operation, the foreground-window restore and the version reader
// behind the version export.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ui.h"
#include "support/deadline.h"

// ---- frame state

// 1 after ECF_ResetaImpressora: the next gated call returns 0 without running.
extern uint8_t ResetPending;
// The value returned by the last export that ran its operation.
extern int32_t LastReturn;
// The window that was in the foreground when the lock was last requested (written by every
// caller before it waits for the lock).
extern std::atomic<platform::WindowHandle> RecordedForegroundWindow;
// Limits foreground restores to one per kForegroundRestoreMs.
extern Deadline ForegroundDeadline;

// The deferred register read: armed with a selection by the interpretation of a few accepted
// commands (through the device's request hook), run by the connect step of the next call.
constexpr int kDeferredSelectionSize = 32;
struct DeferredRegisterReadState {
  uint8_t armed;
  char selection[kDeferredSelectionSize];
};
extern DeferredRegisterReadState DeferredRegisterRead;
// Arms the deferred register read with the selection (the device's request hook).
void DeferRegisterReadToNextCall(const char* selection);
// An export that keeps the deferred read pending through its call sets keep on its own thread
// before its gate; the gate, once it holds the lock, saves the armed flag here and clears it (so
// that the connect step does not run the read) and puts it back when it refuses the call. The
// shared state is only ever touched under the lock.
struct DeferredReadKeeping {
  bool keep;
  uint8_t savedArmed;
};
// This thread's request (a function-local thread variable: a thread variable shared across
// modules is not reliable on every toolchain).
DeferredReadKeeping& KeepDeferredRead();

constexpr int kApiLockTries = 4;
constexpr uint32_t kApiLockTryMs = 1000;
constexpr uint32_t kForegroundRestoreMs = 5000;
// Values at and above it are returned less it by LeaveApiCall without a "retorno" line.
constexpr int32_t kAlreadyLoggedOffset = 256;

// ---- attach and detach (called by the library's entry point)

// Process attach: the lock, the RFD state and its paths, the COM server. No device object.
void LibraryAttach();
// Process detach. processEnding: the process is ending (the loader lock is held, the other
// threads are gone): nothing waits and no window is shown, what can be stopped without waiting
// is stopped and the device object is let go. Otherwise (the library is unloaded while the
// process goes on) the device thread stands by and the device object is destroyed.
void LibraryDetach(bool processEnding);

// ---- the API lock

// Creates the lock (free) when it does not exist; clears the closed mark.
void CreateApiSemaphore();
// Marks the lock closed (ECF_FechaPortaSerial after it released the lock): ApiSemaphoreExists
// answers false until the next AcquireApiSemaphore. The lock itself lives until detach, so no
// caller ever waits on a lock being destroyed.
void CloseApiSemaphore();
// True while the lock exists and is not marked closed.
bool ApiSemaphoreExists();
// Takes the lock: kApiLockTries waits of kApiLockTryMs (the device thread resumed after each);
// 1 taken, 0 not (with the busy line).
int32_t AcquireApiSemaphore();
// Releases the lock taken by AcquireApiSemaphore.
void ReleaseApiSemaphore();

// ---- enter and leave

// The gate of an export: the connect result (> 0) with the lock held, or 0 with it released.
int32_t EnterApiCall(int32_t mode);
int32_t EnterApiCallEx(int32_t connectMode, int32_t rfdMode);
// The leave step: "retorno: %d" (unless alreadyLogged, or the value is kAlreadyLoggedOffset or
// more, which is returned less the offset), the RFD step after a reduction, the foreground
// window, the lock released. Returns the value to return to the caller.
int32_t LeaveApiCall(int32_t value, bool alreadyLogged = false);
// The leave step of ECF_FechaPortaSerial: "retorno: %d", foreground window, lock released.
int32_t LeaveClosePortCall(int32_t value);
// "retorno: 0"; 0. The lock is not touched.
int32_t ReturnNotExecuted();
// Brings the recorded window back to the front, at most once per kForegroundRestoreMs.
void RestoreForegroundWindow();

// ---- version

// The product name and version of a module's version block (path null or empty: the library
// itself) into two buffers of size bytes each; both empty when there is none.
void ReadVersionInfo(const char* path, char* name, char* version, int32_t size);
// "name version" of the library into output (outputSize bytes, cut to fit).
void BuildVersionText(char* output, int32_t outputSize);
// The operation behind the version export: no lock, no gate, no log line. The buffer is the
// caller's; at most kVersionTextSize bytes are written.
constexpr int kVersionTextSize = 1026;
void SistemaGetVersion(char* output);

// The decimal value of the first n characters (digits after optional blanks and a sign); 0 when
// n is 256 or more, or below 1.
int32_t ParseIntPrefix(const char* text, int32_t n);

// Tests: the frame's state back to its values at load (the lock kept).
void ResetApiFrameForTests();
