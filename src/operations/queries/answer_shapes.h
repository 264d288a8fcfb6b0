// The shapes the queries answer in, shared by every query family: the device's records as the
// queries read them, the fixed-width copy with the NUL setting, the "last four" copy, the list
// copy, the records guard with its failure result, the communication-failure line and the
// not-offered answer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/frame_device.h"
#include "records/device_snapshot.h"
#include "records/records_lock.h"

namespace query_answers {

// The records of the device (zeroed records while there is none).
const DeviceSnapshot& Block();
const ParameterBlock& Parameters();
const DeviceStatusArea& Area();
uint8_t ModelLetter();

// A text field of a record, never read past its size (target holds targetSize bytes).
template <size_t N>
void TakeField(char* target, size_t targetSize, const char (&field)[N]) {
  RecordsHold records;
  size_t n = 0;
  while (n < N && n + 1 < targetSize && field[n] != '\0') {
    target[n] = field[n];
    ++n;
  }
  target[n] = '\0';
}

// The digits of an amount text (separators and blanks dropped), at most targetSize - 1.
template <size_t N>
void TakeDigits(char* target, size_t targetSize, const char (&field)[N]) {
  RecordsHold records;
  size_t n = 0;
  for (size_t i = 0; i < N && field[i] != '\0' && n + 1 < targetSize; ++i) {
    if (field[i] >= '0' && field[i] <= '9') target[n++] = field[i];
  }
  target[n] = '\0';
}

// A counter slot of the counter record.
void TakeCounter(char* target, size_t targetSize, int32_t slot);

// Exactly width characters of the answer (blanks after a shorter one) into the caller's buffer,
// and a NUL after them while fixed-width answers are NUL-terminated. A missing buffer receives
// nothing.
void CopyFixed(char* buffer, const char* answer, int width);
// The last `width` characters of a text formatted wider (the whole text when it is shorter).
const char* LastOf(const char* formatted, int width);
// A list answer, whose NUL always follows it.
void CopyList(char* buffer, const char* answer);

// The call line, unless the operation runs inside another one (muted rows only).
void LogCall(bool muted, const char* format, ...);

// The communication failure of a query: its own text, LastError kCodePortError, and
// FinishQuery(result) (0 for most queries, -27 for the counter and register queries).
int32_t CommunicationFailure(const char* text, int32_t result = 0);
// The guard of most queries: the printer's data were read (and the refresh, if any, succeeded):
// FinishQuery(1), else the communication failure with its result.
int32_t GuardRecords(const char* communicationText, bool refreshed = true, int32_t failureResult = 0);

// One value formatted, copied at its width (the last `width` characters when lastOf is set),
// logged and guarded: the common shape of the single-value queries.
struct SingleValue {
  const char* format;      // applied to the source text
  int width;               // characters copied
  bool lastOf;             // copy the last `width` characters of the formatted text
  bool muted;              // the call line follows MuteCallLog
  const char* callFormat;  // over the answer
  const char* communicationText;
  int32_t failureResult = 0;  // of the communication failure
};

int32_t AnswerSingle(char* buffer, const SingleValue& row, const char* source, bool refreshed = true);
// The row over a counter slot; LastError 0 first.
int32_t AnswerCounter(char* buffer, const SingleValue& row, int32_t slot);

// The row over the digits of an amount text.
template <size_t N>
int32_t AnswerAmount(char* buffer, const SingleValue& row, const char (&amount)[N], bool refreshed = true) {
  char digits[48];
  TakeDigits(digits, sizeof digits, amount);
  return AnswerSingle(buffer, row, digits, refreshed);
}

// The row over the decimal value of the digits of an amount text (leading zeros dropped).
template <size_t N>
int32_t AnswerAmountValue(char* buffer, const SingleValue& row, const char (&amount)[N]);

// A number of at most four digits, "%04d".
int32_t AnswerNumber(char* buffer, int32_t value, const char* callFormat, const char* communicationText,
                     bool refreshed = true, int32_t failureResult = 0);

// "0000" (NUL by the setting), the line, LastError -999 and -30 without FinishQuery: a query
// the printers do not offer.
int32_t NotOffered(char* buffer, const char* line);

// Characters at the 1-based positions of a text, a blank for a position past its end; target
// holds count + 1 bytes.
void PickCharacters(char* target, const char* text, size_t size, const int* positions, int count);
extern const int kDatePositions[6];  // ddmmyy of dd/mm/yyyy
extern const int kTimePositions[6];  // hhmmss of hh:mm:ss

// The buffer begins with "COMPLETO" (case ignored).
bool BeginsWithComplete(const char* buffer);
void TrimTrailing(char* text);
void TrimBoth(char* text);
bool EqualNoCase(const char* a, const char* b);

// ---- non-fiscal totalisers of the printer's table

// The slot is listed: its name is not empty and its sign is not '&'.
bool SlotListed(const NonFiscalTotalizerEntry& entry);
// The totaliser name as the lists show it: 13 characters when it carries a legend index tag,
// else 15 (padded).
void TotalizerName(int slot, char* name, size_t size);
// The 19 characters of a totaliser name in the lists, "-" before an outgoing one.
void ListedTotalizerName(int slot, char* field, size_t size);
// The on-line word, 30 when zero (at most the table's slots).
uint16_t TotalizerCount();
// The payment-form capacity, 20 when zero (at most the table's slots).
uint16_t PaymentFormCount();
// The last four digits of a totaliser's counter ("%06.6s" of it); target holds 5 bytes.
void TotalizerCounter(int slot, char* target);

// ---- numbers

// A decimal number of at most 19 digits from a digit text.
uint64_t DigitValue(const char* digits);
void DecimalText(char* target, size_t size, uint64_t value);

template <size_t N>
int32_t AnswerAmountValue(char* buffer, const SingleValue& row, const char (&amount)[N]) {
  char digits[48];
  TakeDigits(digits, sizeof digits, amount);
  char value[24];
  DecimalText(value, sizeof value, DigitValue(digits));
  return AnswerSingle(buffer, row, value);
}

}  // namespace query_answers

namespace query_answers {

// The end of a last-reduction answer without a usable snapshot: the prefix and the reason
// logged as one line; on a dot-matrix printer (the Z data file is missing) LastError
// kCodeFileReadFailure and FinishQuery(-1), else LastError kCodePortError and FinishQuery(0).
int32_t MissingReduction(const char* prefix);

// The sum of three amount texts as a 14-digit text (15 bytes).
void SumOfThree(char* target, const char* a, const char* b, const char* c);

// The tax-rate totals at their positions (the rate-list position rule: the printer's own
// index when indices are usable, else the running count), and the code of each position.
struct RateTotalSlots {
  char values[30][15];  // 14 digits, "00000000000000" for a free position
  char rates[30][5];    // the rate's four digits, "0000" for a free position
  char codes[30][5];    // "001," (ICMS) or "101," (ISS), "   ," for a free position
};
// Live tables: each table's walk stops at its first empty entry, an index is the one At() shows
// (models from 'G'). Snapshot tables: empty entries are skipped, an index is the entry's index
// code whenever it is not empty.
void PlaceRateTotals(const ParameterBlock& parameters, const TotalsRecord& totals, uint8_t modelLetter,
                     bool indicesUsable, bool snapshotTables, RateTotalSlots* slots);

// ---- payment-form lists

// The payment form at `form` (0-based) paid a non-zero amount in a payment record of the current
// document past its second state.
bool PaymentFormUsed(const DeviceSnapshot& block, int form);
// The two closing rows of a payment-form list, `field` characters each from `rows`: "Valor
// Recebido  " with the received sum and the sale's amount paid (a comma after it), then "Troco"
// with the change total and the sale's change (no comma, no NUL after it).
void PaymentListClosingRows(char* rows, int field, const DeviceSnapshot& block, uint64_t received);

}  // namespace query_answers
