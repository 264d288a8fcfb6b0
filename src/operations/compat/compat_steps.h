// Steps shared by the compatibility, barcode, MFD and table operations: the refusal of an
// argument, the on-line test, a device command with its code, the character switches and the
// fixed-width outputs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"

namespace compat {

inline DeviceFacade* Device() {
  return frame_device::Device();
}

// A line formatted with the C library's printf rules (a text cut at its precision, never padded)
// into the shared log line and written: Line always, CallLine unless MuteCallLog is set.
void Line(const char* format, ...);
void CallLine(const char* format, ...);

// An argument refused: its "ERRO:" line (an engine format without arguments), LastError
// lastError, FinishQuery(result).
int32_t Refuse(int32_t lastError, const char* line, int32_t result = kApiRefused);

// The on-line test of the operations: false while the printer answers; true (the line
// "ERRO DE COMUNICAÇÃO" written, LastError 400) when it does not, and the caller answers
// FinishQuery(0).
bool OffLine();

// A command through the device: CurrentCommand (unless command is negative), then the facade's
// code as a signed 16-bit value into LastError, which is returned.
template <typename Call>
int32_t Run(int32_t command, Call call) {
  if (command >= 0) CurrentCommand = command;
  DeviceFacade* device = Device();
  LastError = device != nullptr ? static_cast<int16_t>(call(*device)) : kCodePortError;
  return LastError;
}

// The first character of a text, a blank for a missing text or an empty one (as call lines
// show a character).
char ShownChar(const char* text);
// Bit 0 of a switch character: "S", "s", "1" set, "N", "n", "0" clear (a missing text clear).
bool SwitchOn(const char* text);

// Exactly width characters of text into buffer (blanks after a short text), and a NUL after
// them while fixed-width outputs are NUL-terminated (ECF_NULL).
void CopyFixedOutput(char* buffer, const char* text, int width);

// A dot-matrix printer refuses an MFD-only operation: "função:  NAME(...) inválida no ECF
// MATRICIAL", LastError -999, -30; true then (the answer in *answer).
bool RefusedOnMatrix(const char* name, int32_t* answer);

}  // namespace compat
