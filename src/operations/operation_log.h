// The API log lines that the operations behind the exports write: their call lines, their
// formatted and plain lines, and how a missing caller text is shown in them.
#pragma once
#include <cstdarg>
#include <cstdint>

// A caller's text as a log line shows it: "null" when it is missing.
const char* ShownText(const char* text);

// A line formatted by the engine into the shared log line, then written.
void LogFormattedLine(const char* format, ...);
void LogFormattedLineV(const char* format, va_list args);
// The call line of an operation; none while it runs inside another operation (MuteCallLog 1).
void LogCallLine(const char* format, ...);
// A text written as it stands (cut to the log line's size).
void LogTextLine(const char* text);
// One prepared line into the API log, where only "%%" is read, as one "%"; WriteLogLine's result.
int32_t WriteLogText(const char* text);
