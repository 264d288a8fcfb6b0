// Steps the document, day and programming operations share: the refusal of an argument, the
// on-line and ready tests with their answers, a device command under its number, bounded copies
// of the caller's texts and an operation run inside another with its call line muted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"

namespace documents {

// An argument refused: its "ERRO:" line (a format: "%%" prints one '%'), LastError -code and
// FinishQuery(result).
int32_t Refuse(int32_t code, const char* line, int32_t result = kApiRefused);
// True (the "ERRO DE COMUNICAÇÃO - name: ..." line written, LastError kCodePortError) when the
// printer is off line; the caller answers FinishQuery(0).
bool OffLine(const char* name);
// The ready test (DsrFailed cleared first with flag 0): true when the printer is ready; else the
// "ERRO: impressora com erro" line, LastError kCodeNoReply and *answer = FinishQuery(-27).
bool Ready(uint8_t flag, int32_t* answer);
// A command through the device under its number (0 leaves CurrentCommand); its code as a signed
// 16-bit value into LastError, kCodePortError without a device.
template <typename Call>
int32_t Run(int32_t command, Call call) {
  if (command != 0) CurrentCommand = command;
  DeviceFacade* device = frame_device::Device();
  LastError = device != nullptr ? static_cast<int16_t>(call(*device)) : kCodePortError;
  return LastError;
}
// At most n characters of text into target (size bytes); null gives an empty text.
void Take(char* target, size_t size, const char* text, size_t n);
// The first character of a text argument, 0 for a missing one.
inline char FirstOf(const char* text) {
  return text != nullptr ? text[0] : '\0';
}
// True while a document is open on the printer.
bool DocumentOpen();
// The close command of the open document with CloseArgument (recorded command 7); its code in
// LastError; CloseWhenPaid cleared.
void CloseDocument();
// Runs an operation with MuteCallLog set and clears it afterwards; the operation's result.
template <typename Operation>
int32_t Muted(Operation operation) {
  MuteCallLog = 1;
  const int32_t result = operation();
  MuteCallLog = 0;
  return result;
}
// Every entry of InstallmentsPerForm back to 1, the record written.
void ResetInstallments();

}  // namespace documents
