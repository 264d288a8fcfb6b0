// The kinds of the dot-matrix printer's reply frames ('.' ... '}'), recognised by their shape, and
// the rule that tells whether a reply of a kind answers the command a link waits on.
#pragma once
#include <cstdint>

// Reply kinds (positions count from the '.' at 0).
constexpr int32_t kMatrixReplyUnknown = 0;        // no shape of the table
constexpr int32_t kMatrixReplyDrawer = 22;        // ".+G" and '}' at 6: the cash drawer state
constexpr int32_t kMatrixReplyMechanism = 23;     // ".+P" or ".-P" ... ".+dddd}": printing-mechanism status
constexpr int32_t kMatrixReplyRegisters = 27;     // ".+C" and '}' at 127: register group 27
constexpr int32_t kMatrixReplyStatus = 28;        // ".+d" and '}' at 127, 'C', 'E' or 'P' at 9
constexpr int32_t kMatrixReplyProgramming = 29;   // ".+T" and '}' at 127: programming data
constexpr int32_t kMatrixReplyChequeLayout = 46;  // ".+L": one cheque layout
constexpr int32_t kMatrixReplyMicr = 49;          // ".{": cheque-reader data
constexpr int32_t kMatrixReplyDone = 100;         // ".+dddd}": the command was carried out
constexpr int32_t kMatrixReplyOther = 101;        // any other ".+" reply (a block of a reading)
constexpr int32_t kMatrixReplyRefused = 255;      // ".-dddd" and the printer's message from 6
// Transaction records: ".+" and '}' at 127 with B..F (either case), w, x, y or z at 2.
constexpr int32_t kMatrixReplyTransactionFirst = 281;
constexpr int32_t kMatrixReplyTransactionLast = 289;

// Where a refusal's message text starts.
constexpr int kMatrixMessageOffset = 6;

// The kind of a NUL-terminated reply text, the tests taken in the order of the table (the first
// that matches decides). When the kind carries the printer's command count (100, 28, 23 and
// 255), *commandCount receives it (when not null).
int32_t ClassifyMatrixReply(const char* reply, uint16_t* commandCount = nullptr);

// True when a reply of kind 22, 23, 27, 28, 29, 46, 49 or 281..289 answers the command text
// (ESC '.' two digits, then its arguments) that a link waits on. Kinds 100, 101 and 255 are
// matched by the reply interpretation itself; they give false here.
bool MatrixReplyAnswers(int32_t kind, const char* commandText, const char* reply);
