// The shared answer shapes of the queries.
#include "operations/queries/answer_shapes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "device/ui_device.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace query_answers {

namespace {

constexpr int kPaymentForms = 20;
constexpr int kNonFiscalSlots = 30;
constexpr char kComplete[] = "COMPLETO";

const DeviceSnapshot& EmptyBlock() {
  static const DeviceSnapshot block{};
  return block;
}

}  // namespace

const DeviceSnapshot& Block() {
  DeviceFacade* d = frame_device::Device();
  return d != nullptr && d->block != nullptr ? *d->block : EmptyBlock();
}

const ParameterBlock& Parameters() {
  DeviceFacade* d = frame_device::Device();
  return d != nullptr && d->parameters != nullptr ? *d->parameters : EmptyBlock().parameterSet;
}

const DeviceStatusArea& Area() {
  DeviceFacade* d = frame_device::Device();
  return d != nullptr ? d->statusArea : EmptyBlock().statusArea;
}

uint8_t ModelLetter() {
  return Area().capacity.ModelLetter;
}

void TakeCounter(char* target, size_t targetSize, int32_t slot) {
  RecordsHold records;
  const char* counter = Block().counters.Slot(slot);
  char field[kCounterSlotSize] = {};
  // One byte less than the slot is copied into the zeroed field, so the text is terminated even if
  // the slot is full. A slot without a counter leaves the field empty.
  if (counter != nullptr) std::memcpy(field, counter, kCounterSlotSize - 1);
  TakeField(target, targetSize, field);
}

// Pads or cuts the answer to exactly width characters: "12" at width 4 becomes "12" and two
// blanks. A null buffer is skipped, so callers can still log and return their result.
void CopyFixed(char* buffer, const char* answer, int width) {
  if (buffer == nullptr) return;
  int n = 0;
  while (n < width && answer[n] != '\0') {
    buffer[n] = answer[n];
    ++n;
  }
  while (n < width) buffer[n++] = ' ';
  // The terminator lies behind the field, so with this setting on the caller's buffer needs width
  // + 1 bytes.
  if (g_nulTerminateOutputs != 0) buffer[width] = '\0';
}

// Gives a pointer into the given text, valid only as long as that text: "000123" at width 4 yields
// "0123", while a shorter text is returned whole.
const char* LastOf(const char* formatted, int width) {
  const size_t length = std::strlen(formatted);
  return length > static_cast<size_t>(width) ? formatted + (length - width) : formatted;
}

// Unlike CopyFixed this writes the terminator whatever g_nulTerminateOutputs says, so the buffer
// must hold the whole list plus one byte.
void CopyList(char* buffer, const char* answer) {
  if (buffer != nullptr) std::memcpy(buffer, answer, std::strlen(answer) + 1);
}

void LogCall(bool muted, const char* format, ...) {
  if (muted && MuteCallLog != 0) return;
  va_list args;
  va_start(args, format);
  LogFormattedLineV(format, args);
  va_end(args);
}

int32_t CommunicationFailure(const char* text, int32_t result) {
  LogTextLine(text);
  LastError = kCodePortError;
  return FinishQuery(result);
}

// Success needs both valid records and a refresh that worked. The answer functions below call this
// last, so the caller's buffer is already filled when a failure is returned.
int32_t GuardRecords(const char* communicationText, bool refreshed, int32_t failureResult) {
  if (frame_device::RecordsValidWord() != 0 && refreshed) return FinishQuery(1);
  return CommunicationFailure(communicationText, failureResult);
}

int32_t AnswerSingle(char* buffer, const SingleValue& row, const char* source, bool refreshed) {
  char formatted[64];
  FormatText(formatted, sizeof formatted, row.format, source);
  const char* answer = row.lastOf ? LastOf(formatted, row.width) : formatted;
  CopyFixed(buffer, answer, row.width);
  // The log gets the answer before CopyFixed cuts or pads it, so the logged text can differ in
  // length from what the caller receives.
  char shown[64];
  FormatText(shown, sizeof shown, "%s", answer);
  LogCall(row.muted, row.callFormat, shown);
  return GuardRecords(row.communicationText, refreshed, row.failureResult);
}

int32_t AnswerCounter(char* buffer, const SingleValue& row, int32_t slot) {
  LastError = 0;
  char field[kCounterSlotSize + 1];
  TakeCounter(field, sizeof field, slot);
  return AnswerSingle(buffer, row, field);
}

int32_t AnswerNumber(char* buffer, int32_t value, const char* callFormat, const char* communicationText,
                     bool refreshed, int32_t failureResult) {
  char answer[16];
  FormatText(answer, sizeof answer, "%04d", value);
  CopyFixed(buffer, answer, 4);
  LogCall(false, callFormat, answer);
  return GuardRecords(communicationText, refreshed, failureResult);
}

int32_t NotOffered(char* buffer, const char* line) {
  LastError = 0;
  CopyFixed(buffer, "0000", 4);
  LogTextLine(line);
  LastError = kNotOffered;
  return kApiNotOffered;
}

// Positions count from 1, and one beyond the end of the text gives a blank. The text need not be
// terminated within size; target needs count + 1 bytes.
void PickCharacters(char* target, const char* text, size_t size, const int* positions, int count) {
  size_t length = 0;
  while (length < size && text[length] != '\0') ++length;
  for (int i = 0; i < count; ++i) {
    size_t p = static_cast<size_t>(positions[i] - 1);
    target[i] = p < length ? text[p] : ' ';
  }
  target[count] = '\0';
}

// Drops the separators and the century: "25/12/2024" gives "251224".
const int kDatePositions[6] = {1, 2, 4, 5, 9, 10};
// Drops the separators: "14:35:07" gives "143507".
const int kTimePositions[6] = {1, 2, 4, 5, 7, 8};

// Ignores the case of ASCII letters. A shorter text fails at its terminator, so nothing behind it
// is read.
bool BeginsWithComplete(const char* buffer) {
  if (buffer == nullptr) return false;
  for (size_t i = 0; i < sizeof kComplete - 1; ++i) {
    char c = buffer[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kComplete[i]) return false;
  }
  return true;
}

void TrimTrailing(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

void TrimBoth(char* text) {
  // Trailing blanks go first, so a text of blanks only is already empty when the leading ones are
  // counted.
  TrimTrailing(text);
  size_t start = 0;
  while (text[start] == ' ') ++start;
  if (start > 0) std::memmove(text, text + start, std::strlen(text + start) + 1);
}

bool EqualNoCase(const char* a, const char* b) {
  return CompareNoCase(a, b) == 0;
}

bool SlotListed(const NonFiscalTotalizerEntry& entry) {
  return entry.name[0] != '\0' && entry.sign != '&';
}

void TotalizerName(int slot, char* name, size_t size) {
  const NonFiscalTotalizerEntry& entry = Parameters().nonFiscalTotalizers.At(slot);
  // One byte longer than the entry's name, which leaves room for a terminator when the name fills
  // its field.
  char whole[sizeof entry.name + 1];
  TakeField(whole, sizeof whole, entry.name);
  int32_t index = CnfLegendIndex(kLegendSourcePrinter, slot, kNonFiscalSlots);
  // A slot with a legend index from 0 to 29 shows 13 characters of its name, any other slot 15;
  // both are padded with blanks.
  FormatText(name, size, (index >= 0 && index < kNonFiscalSlots) ? "%-13.13s" : "%-15.15s", whole);
}

void ListedTotalizerName(int slot, char* field, size_t size) {
  char name[32];
  TotalizerName(slot, name, sizeof name);
  const bool outgoing = Parameters().nonFiscalTotalizers.At(slot).sign == '-';
  // Both shapes are 19 characters wide: the minus sign takes the place of one name character, so
  // the list columns stay aligned.
  FormatText(field, size, outgoing ? "-%-18.18s" : "%-19.19s", name);
}

uint16_t TotalizerCount() {
  uint16_t n = frame_device::OnLineWord();
  if (n == 0) n = kNonFiscalSlots;
  // The cap keeps loops over the count inside the table; a word of 0 has already been replaced by
  // 30.
  return n > NonFiscalTotalizerTable::kSlots ? NonFiscalTotalizerTable::kSlots : n;
}

uint16_t PaymentFormCount() {
  uint16_t n = frame_device::RecordsValidWord();
  if (n == 0) n = kPaymentForms;
  return n > PaymentMethodTable::kSlots ? PaymentMethodTable::kSlots : n;
}

void TotalizerCounter(int slot, char* target) {
  char field[kCounterSlotSize + 1];
  TakeCounter(field, sizeof field, kNonFiscalCounterSlot + slot);
  char formatted[16];
  // Brings the counter to six characters and keeps the last four: "001234" gives "1234". The
  // target needs 5 bytes.
  FormatText(formatted, sizeof formatted, "%06.6s", field);
  std::memcpy(target, formatted + 2, 4);
  target[4] = '\0';
}

// Skips separators, so "1.234,56" gives 123456. The limit of 19 counts characters read, not
// digits; 19 digits still fit in 64 bits.
uint64_t DigitValue(const char* digits) {
  uint64_t value = 0;
  for (int i = 0; digits[i] != '\0' && i < 19; ++i) {
    if (digits[i] >= '0' && digits[i] <= '9') value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
  }
  return value;
}

void DecimalText(char* target, size_t size, uint64_t value) {
  char reversed[24];
  int n = 0;
  // Runs at least once so that 0 becomes "0". Digits come out lowest first, hence the reversed
  // copy afterwards.
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 23);
  size_t k = 0;
  while (n > 0 && k + 1 < size) target[k++] = reversed[--n];
  target[k] = '\0';
}

}  // namespace query_answers

namespace query_answers {

namespace {

constexpr char kMatrixNoReduction[] =
    "ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES - FALTA ARQUIVO \"DUVRAZ...TXT\" CRIADO NA ULTIMA REDUCAO Z";
constexpr char kNoReductionData[] = "ERRO DE COMUNICAÇÃO - sem dados retornados.";
constexpr int kRatePositions = 30;
constexpr int kRateEntries = 31;

// Differs from DigitValue in its limit: separators do not use up any of the 19 places here.
uint64_t AmountValue(const char* text) {
  uint64_t value = 0;
  int digits = 0;
  for (const char* c = text; *c != '\0' && digits < 19; ++c) {
    if (*c >= '0' && *c <= '9') {
      value = value * 10 + static_cast<uint64_t>(*c - '0');
      ++digits;
    }
  }
  return value;
}

// Places the rates of one table, with their totals, into the slots. Entry "05T1800" has index 5
// and rate 1800: with usable indices it goes to position 5, otherwise to the next free one, and
// its ICMS code is "005," in both cases. Entry i always takes total i, so a skipped entry does not
// shift the totals.
void WalkTotals(const TaxRateTable& table, const TotalsRecord& totals, bool iss, uint8_t modelLetter,
                bool indicesUsable, bool snapshotTables, int* placed, RateTotalSlots* slots) {
  for (int i = 0; i < kRateEntries; ++i) {
    char rate[16] = {};
    int32_t e = 0;
    if (snapshotTables) {
      // Snapshot tables may have gaps, so an empty rate is passed over; in the other layout the
      // first empty entry ends the table.
      if (table.rates[i][0] == '\0') continue;
      FormatText(rate, sizeof rate, "%.8s", table.rates[i]);
      const char* code = table.indexCodes[i];
      if (code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9') {
        e = (code[0] - '0') * 10 + (code[1] - '0');
      }
    } else {
      char entry[16];
      FormatText(entry, sizeof entry, "%.10s", table.At(i, modelLetter));
      if (entry[0] == '\0') break;
      const char* text = entry;
      if ((entry[2] == 'T' || entry[2] == 'S') && entry[0] >= '0' && entry[0] <= '9' && entry[1] >= '0' &&
          entry[1] <= '9') {
        e = (entry[0] - '0') * 10 + (entry[1] - '0');
        text = entry + 2;
      }
      FormatText(rate, sizeof rate, "%s", text);
    }
    const int32_t p = (e != 0 && indicesUsable) ? e : *placed + 1;
    // A two-digit index can reach 99 and the running count can pass 30, while the slots end at 30.
    // An entry skipped here is not counted in placed.
    if (p < 1 || p > kRatePositions) continue;
    const int32_t k = (e >= 1 && e <= kRatePositions) ? e : p;
    const int32_t codeSlot = (indicesUsable && e != 0) ? p - 1 : *placed;
    if (codeSlot >= 0 && codeSlot < kRatePositions) {
      FormatText(slots->codes[codeSlot], sizeof slots->codes[codeSlot], iss ? "1%02d," : "0%02d,", k);
    }
    char digits[16];
    size_t n = 0;
    // Starts behind the leading letter, so "T1800" leaves the digits "1800".
    for (const char* c = rate + 1; *c != '\0' && n + 1 < sizeof digits; ++c) {
      if (*c >= '0' && *c <= '9') digits[n++] = *c;
    }
    digits[n] = '\0';
    FormatText(slots->rates[p - 1], sizeof slots->rates[p - 1], "%04.4s", digits);
    char totalDigits[48];
    TakeDigits(totalDigits, sizeof totalDigits, iss ? totals.issRateTotals[i] : totals.icmsRateTotals[i]);
    FormatText(slots->values[p - 1], sizeof slots->values[p - 1], "%014.14s", totalDigits);
    ++*placed;
  }
}

}  // namespace

int32_t MissingReduction(const char* prefix) {
  const bool matrix = IsMatrixPrinter();
  char line[256];
  std::snprintf(line, sizeof line, "%s%s", prefix, matrix ? kMatrixNoReduction : kNoReductionData);
  LogTextLine(line);
  LastError = matrix ? kCodeFileReadFailure : kCodePortError;
  return FinishQuery(matrix ? -1 : 0);
}

void SumOfThree(char* target, const char* a, const char* b, const char* c) {
  // The remainder keeps the sum within 14 digits: "1.000,00", "250" and "5" give "00000000100255".
  // The target needs 15 bytes.
  const uint64_t sum = (AmountValue(a) + AmountValue(b) + AmountValue(c)) % 100000000000000ull;
  std::snprintf(target, 15, "%014llu", static_cast<unsigned long long>(sum));
}

void PlaceRateTotals(const ParameterBlock& parameters, const TotalsRecord& totals, uint8_t modelLetter,
                     bool indicesUsable, bool snapshotTables, RateTotalSlots* slots) {
  // Positions that no rate reaches keep these zeros and the blank code, so the lists built from
  // the slots have a fixed length.
  for (int i = 0; i < kRatePositions; ++i) {
    std::memcpy(slots->values[i], "00000000000000", 15);
    std::memcpy(slots->rates[i], "0000", 5);
    std::memcpy(slots->codes[i], "   ,", 5);
  }
  // Shared by both walks, so ISS rates without an index follow the ICMS ones: after three ICMS
  // rates the first goes to position 4 with code "104,".
  int placed = 0;
  WalkTotals(parameters.icmsRates, totals, false, modelLetter, indicesUsable, snapshotTables, &placed, slots);
  WalkTotals(parameters.issRates, totals, true, modelLetter, indicesUsable, snapshotTables, &placed, slots);
}

bool PaymentFormUsed(const DeviceSnapshot& block, int form) {
  for (const PaymentRecord& record : block.documentState.records) {
    char amount[48];
    TakeDigits(amount, sizeof amount, record.amount);
    // The form counts from 0 and the record's method from 1, so form 0 matches method 1. A record
    // also needs a non-zero amount and a state above 2.
    if (DigitValue(amount) != 0 && record.method == form + 1 && record.state > 2) return true;
  }
  return false;
}

void PaymentListClosingRows(char* rows, int field, const DeviceSnapshot& block, uint64_t received) {
  char receivedText[24];
  DecimalText(receivedText, sizeof receivedText, received);
  char paid[48];
  TakeDigits(paid, sizeof paid, block.sale.sums[kSaleAmountPaid]);
  // The row is 16 + 20 + 20 + 2 = 58 characters. With field at 58 its terminator falls on
  // rows[58], where the next row starts and overwrites it; that row has no comma and ends the
  // list, so rows needs 116 bytes.
  FormatText(rows, field + 1, "%-16s%020.20s%020.20s0,", "Valor Recebido  ", receivedText, paid);
  char change[48];
  TakeDigits(change, sizeof change, block.totals.change);
  char lastChange[48];
  TakeDigits(lastChange, sizeof lastChange, block.sale.sums[kSaleChange]);
  FormatText(rows + field, field, "%-16s%020.20s%020.20s0", "Troco", change, lastChange);
}

}  // namespace query_answers
