// The library's own result codes 400..416 (communication, file and capability errors that the
// drivers and the device record as if the printer had refused a command) with their texts, and
// the results of the exported functions.
#pragma once
#include <cstdint>

// The library codes, one name each.
constexpr int16_t kCodePortError = 400;          // no transport, or the line is lost: the port is not usable
constexpr int16_t kCodeBlockReceived = 401;      // a block of a reading came in
constexpr int16_t kCodeNoReply = 402;            // the command was written and no reply came in time
constexpr int16_t kCodeNotSent = 403;            // the command could not be written (or the link is busy)
constexpr int16_t kCodeFileNotFound = 404;       // a file cannot be opened
constexpr int16_t kCodeFileNotCreated = 405;     // a file cannot be created
constexpr int16_t kCodeFileReadFailure = 406;    // a file cannot be read
constexpr int16_t kCodeBlockWritten = 407;       // a block of a reading was written to its file
constexpr int16_t kCodeOutOfMemory = 408;        // no room left (the sale's 999 items, a reading's buffer)
constexpr int16_t kCodeReadingIntoFile = 409;    // a reading ended into its file
constexpr int16_t kCodeCheckPrinter = 410;       // the printer is not connected or not ready
constexpr int16_t kCodeApplicationEnding = 411;  // the calling program is ending
constexpr int16_t kCodeBlockBuffered = 412;      // a block of a reading was kept in the reading buffer
constexpr int16_t kCodeReadingIntoBuffer = 413;  // a reading ended into its buffer
constexpr int16_t kCodeNotOffered = 414;         // the printer model does not offer the function
constexpr int16_t kCodeNoRounding = 415;         // the printer model does not round item totals
constexpr int16_t kCodeRecordingBlocked = 416;   // the printer refused the user identification

constexpr int16_t kFirstLibraryCode = kCodePortError;
constexpr int kLibraryCodeCount = 17;

// The texts of 400..416, in code order.
extern const char* const kLibraryCodeTexts[kLibraryCodeCount];

inline bool IsLibraryCode(int32_t code) {
  return code >= kFirstLibraryCode && code < kFirstLibraryCode + kLibraryCodeCount;
}
// The text of a library code; null for any other code.
inline const char* LibraryCodeText(int32_t code) {
  return IsLibraryCode(code) ? kLibraryCodeTexts[code - kFirstLibraryCode] : nullptr;
}

// Results of the exported functions besides 1 (carried out) and 0 (not executed or off line).
constexpr int32_t kApiRefused = -2;          // the library or the printer refused the request
constexpr int32_t kApiMissingArgument = -4;  // a required argument or output buffer is missing
constexpr int32_t kApiNoDevice = -8;         // no device object (or file) could be built
constexpr int32_t kApiStatusError = -27;     // after a refusal the status is unreadable or in error
constexpr int32_t kApiNotOffered = -30;      // the connected printer does not offer the operation
// Result of a device operation called with a required pointer missing: nothing was sent.
constexpr int16_t kMissingArgument = -300;
