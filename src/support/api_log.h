// The API log writer: time-stamped lines in a weekday file that is started afresh when it holds
// an older week's lines, the 4 KB trail that the calling program fetches, and the COM-side entry.
#pragma once
#include <cstdint>

// Shared buffer of the line to log: callers fill it with FormatText, then call WriteLogLine.
constexpr int kLogLineSize = 4096;
extern char LogLine[kLogLineSize];

// The latest texts, each followed by CR LF; NUL-terminated, its last byte always NUL.
constexpr int kLogTrailSize = 4096;
extern char LogTrail[kLogTrailSize];

// Port number in the log file's name (1 at start; refreshed from the device's link).
extern int32_t LogPortSuffix;
// 1: the next line starts with a line break and a time stamp; a caller sets 0 to continue the
// previous line. Every write sets it back to 1.
extern uint8_t LogStampNext;

// Appends the text to the trail and, with the log on, to the log file. 0 when written or when
// the log is off, -1 after a reported error, 1 when only the final close failed.
int32_t WriteLogLine(const char* text);
// The trail and the sibling library's hook only, as WriteLogLine with the log off: no file.
int32_t WriteComLog(const char* text);
// Conversion of a text before it is written or kept: the parts before the first '(' and after
// the last ')' go through CopyText from "ISO-8859-1" to the device's text encoding, the middle
// is copied unchanged. Output of outputSize bytes, always NUL-terminated when outputSize > 0.
// 1 when the text holds no '(', else 0.
int32_t ConvertLogText(int32_t mode, char* output, int32_t outputSize, const char* text);

// Tests: back to the state at process start (empty trail, no last-entry date, LogPortSuffix 1,
// LogStampNext 1).
void ResetApiLogForTests();
