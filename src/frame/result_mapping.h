// The API's outcome state (LastError, LastMessage, CurrentCommand and the marks of the document
// operations), the common ends of an operation (FinishCommand, FinishQuery, LogPrinterError),
// the mapping of a stored error code to the API message code, the three text tables and the
// status words of the status exports.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/library_codes.h"

// ---- API state (one caller at a time, under the API lock)

// 0 none; 1..318 a printer error (row of kErrorCodeTable); a library code (LibraryStatusText); -N
// the API message code N set by the library's own checks; -999 not offered by the printer.
extern int32_t LastError;
// Printer command under way, set by the operations before each call of the device.
extern int32_t CurrentCommand;
// Text of the last outcome for the calling program.
constexpr int kLastMessageSize = 512;
extern char LastMessage[kLastMessageSize];
// 1 while an operation runs inside another one: its call line is not written.
extern uint8_t MuteCallLog;
// Set by the cancel operations before their command: a refusal then answers -27.
extern uint8_t ItemCancelMark;
// Set by the operations that open a document before their command.
extern uint8_t OpeningInProgress;

// LastError of an operation the connected printer does not offer.
constexpr int32_t kNotOffered = -999;

// ---- tables

struct ErrorCodeRow {
  int32_t apiCode;  // API message code of the printer error
  const char* text;
};
// Rows 0..318 by printer error code; row 319 {0, ""} ends the table.
constexpr int kErrorCodeRows = 320;
extern const ErrorCodeRow kErrorCodeTable[kErrorCodeRows];

// "|", four blanks, the code, the separator, the message; codes 0..213.
constexpr int kApiMessageCount = 214;
extern const char* const kApiMessageTable[kApiMessageCount];

// The library codes that the API reports with their texts (LibraryStatusTexts): all of them
// but kCodeRecordingBlocked, which is the device's own; null for any other code.
const char* LibraryStatusText(int32_t code);

// ---- operations

// End of an operation after a printer command: reads LastError; 1, 0, -2, -27 or -30, with
// LastMessage and the log line of the outcome.
int32_t FinishCommand();
// End of a query or of a library-side result: value returned unchanged; a value of 0 or less
// copies the log line into LastMessage.
int32_t FinishQuery(int32_t value);
// Logs a printer error (LastError 1..318) as FinishCommand does; value returned unchanged.
int32_t LogPrinterError(int32_t value);
// The API message code (0..213) of LastError, CurrentCommand and the device state.
int32_t MapErrorToApiCode();
// The message text of an API code into buffer (size bytes, cut to fit); empty for a code outside
// 0..213 or a size below 2. Returns the code.
int32_t GetApiErrorText(int32_t code, char* buffer, int32_t size);
// The status bytes of the status exports: ack 6, st1 and st2 from the device state; 1, or -27
// when a blocking bit is set.
int32_t ComputeStatusBytes(int32_t* ack, int32_t* st1, int32_t* st2);
// ComputeStatusBytes with the communication check: 0 (LastError kCodePortError, st1 + 16) when the printer
// does not answer a status refresh.
int32_t CheckCommunicationError(int32_t* ack, int32_t* st1, int32_t* st2);

// Tests: API state and the status-probe throttle back to their values at load.
void ResetResultMappingForTests();
