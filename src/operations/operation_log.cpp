/*
 * Turns texts and format strings into lines of the API log. The writers build their line in the
 * one shared LogLine buffer and pass it to WriteLogLine, so each new line overwrites the last.
 */
#include "operations/operation_log.h"

#include "frame/result_mapping.h"
#include "support/api_log.h"
#include "support/format_engine.h"

const char* ShownText(const char* text) {
  return text == nullptr ? "null" : text;
}

void LogFormattedLineV(const char* format, va_list args) {
  VFormatText(LogLine, sizeof LogLine, format, args);
  WriteLogLine(LogLine);
}

void LogFormattedLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormattedLineV(format, args);
  va_end(args);
}

void LogCallLine(const char* format, ...) {
  if (MuteCallLog == 1) return;
  va_list args;
  va_start(args, format);
  LogFormattedLineV(format, args);
  va_end(args);
}

void LogTextLine(const char* text) {
  // The "%s" keeps percent signs inside the text from being read as format directives.
  FormatText(LogLine, sizeof LogLine, "%s", text);
  WriteLogLine(LogLine);
}

int32_t WriteLogText(const char* text) {
  size_t out = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0' && out < sizeof LogLine - 1; ++p) {
      // Skips the first sign of a pair: "10%%" becomes "10%", and a lone "%" is copied.
      if (p[0] == '%' && p[1] == '%') ++p;
      LogLine[out++] = *p;
    }
  }
  LogLine[out] = '\0';
  return WriteLogLine(LogLine);
}
