/*
 * Gives the operations one way to log a call, refuse it and fill its outputs. Lines are built in
 * the shared LogLine buffer and written at once, so each overwrites the one before. OffLine and
 * RefusedOnMatrix set LastError themselves, and on true the caller has only to return.
 */
#include "operations/compat/compat_steps.h"

#include <cstdarg>
#include <cstdio>

#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace compat {

namespace {

void VLine(const char* format, va_list args) {
  std::vsnprintf(LogLine, sizeof LogLine, format, args);
  WriteLogLine(LogLine);
}

}  // namespace

void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLine(format, args);
  va_end(args);
}

void CallLine(const char* format, ...) {
  if (MuteCallLog != 0) return;
  va_list args;
  va_start(args, format);
  VLine(format, args);
  va_end(args);
}

int32_t Refuse(int32_t lastError, const char* line, int32_t result) {
  // The line is used as a format, so a literal percent sign in it must be doubled.
  FormatText(LogLine, sizeof LogLine, line);
  WriteLogLine(LogLine);
  LastError = lastError;
  return FinishQuery(result);
}

bool OffLine() {
  if (frame_device::OnLineWord() != 0) return false;
  LogTextLine("ERRO DE COMUNICAÇÃO");
  LastError = kCodePortError;
  return true;
}

char ShownChar(const char* text) {
  return text == nullptr || text[0] == '\0' ? ' ' : text[0];
}

// Other characters follow the same bit: "Y" (0x59) is on.
bool SwitchOn(const char* text) {
  return text != nullptr && (static_cast<uint8_t>(text[0]) & 1) != 0;
}

void CopyFixedOutput(char* buffer, const char* text, int width) {
  if (buffer == nullptr) return;
  int n = 0;
  if (text != nullptr) {
    while (n < width && text[n] != '\0') {
      buffer[n] = text[n];
      ++n;
    }
  }
  while (n < width) buffer[n++] = ' ';
  // The NUL lands after the field, so the buffer then needs width + 1 bytes.
  if (g_nulTerminateOutputs != 0) buffer[width] = '\0';
}

bool RefusedOnMatrix(const char* name, int32_t* answer) {
  if (!IsMatrixPrinter()) return false;
  Line("função:  %s(...) inválida no ECF MATRICIAL", name);
  LastError = kNotOffered;
  *answer = kApiNotOffered;
  return true;
}

}  // namespace compat
