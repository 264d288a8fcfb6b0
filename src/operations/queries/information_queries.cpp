// Information queries of the older command set: fixed-width answers from the device's cached
// records, the few refreshes some of them make first, and the rate, totaliser and payment lists.
#include "operations/queries/information_queries.h"

#include <cstdarg>
#include <cstring>

#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

using namespace query_answers;

namespace {

constexpr int kClockTries = 3;
constexpr int kPaymentForms = 20;
constexpr int kNonFiscalSlots = 30;
constexpr int kRatePositions = 30;
// One more than the positions a list can hold. The last entry (i = 30) has no index cell of its
// own, so WalkRateTable tests its bounds before it writes.
constexpr int kRateTableEntries = 31;
constexpr int kNonFiscalListFields = 9;
constexpr int kReceiptListFields = 50;
// VerificaRecebimentoNaoFiscal answers 50 fields, but only the first 28 can receive a totaliser;
// the other 22 keep their empty form.
constexpr int kReceiptListPositions = 28;
constexpr int kPaymentListFields = 50;
constexpr char kNoDate[] = "010105";
constexpr char kNoTime[] = "080000";
constexpr char kNoMovement[] = "000000";

// The rows of the single-value queries that answer from one text field.
const SingleValue kAcrescimos = {"%014.14s", 14, false, false, "função:  ECF_Acrescimos(\"%.14s\")",
                                 "ERRO DE COMUNICAÇÃO - ECF_Acrescimos()"};
const SingleValue kCancelamentos = {"%014.14s", 14, false, false, "função:  ECF_Cancelamentos(\"%.14s\")",
                                    "ERRO DE COMUNICAÇÃO - ECF_Cancelamentos()"};
const SingleValue kDescontos = {"%014.14s", 14, false, false, "função:  ECF_Descontos(\"%.14s\")",
                                "ERRO DE COMUNICAÇÃO - ignorar descontos retornados."};
const SingleValue kGrandeTotal = {"%018.18s", 18, false, false, "função:  ECF_GrandeTotal(\"%.18s\")",
                                  "ERRO DE COMUNICAÇÃO - ignorar o Grande Total."};
const SingleValue kNumeroCupom = {"%06.6s", 6, false, true, "função:  ECF_NumeroCupom(\"%.6s\")",
                                  "ERRO DE COMUNICAÇÃO - ignorar número do cupom."};
const SingleValue kNumeroOperacoesNaoFiscais = {
    "%06.6s", 6, false, false, "função:  ECF_NumeroOperacoesNaoFiscais(\"%.6s\")",
    "ERRO DE COMUNICAÇÃO - ignorar número de operações não fiscais."};
// The first flag is true in just those rows whose format is wider than the answer: here six
// characters are formatted for an answer of four. A new row must keep the two in step.
const SingleValue kNumeroCuponsCancelados = {"%06.6s", 4, true, false,
                                             "função:  ECF_NumeroCuponsCancelados(\"%.4s\")",
                                             "ERRO DE COMUNICAÇÃO - ignorar número de cupons cancelados."};
const SingleValue kNumeroIntervencoes = {"%06.6s", 4, true, false, "função:  ECF_NumeroIntervencoes(\"%.4s\")",
                                         "ERRO DE COMUNICAÇÃO - ignorar número de intervenções."};
const SingleValue kNumeroReducoes = {"%06.6s", 4, true, false, "função:  ECF_NumeroReducoes(\"%.4s\")",
                                     "ERRO DE COMUNICAÇÃO - ignorar número de reduções."};
const SingleValue kNumeroLoja = {"%08.8s", 4, true, false, "função:  ECF_NumeroLoja(\"%.4s\")",
                                 "ERRO DE COMUNICAÇÃO - ignorar número da loja."};
const SingleValue kNumeroCaixa = {"%08.8s", 4, true, false, "função:  ECF_NumeroCaixa(\"%.4s\")",
                                  "ERRO DE COMUNICAÇÃO - ignorar número do caixa."};
const SingleValue kSubTotal = {"%014.14s", 14, false, true, "função:  ECF_SubTotal(\"%.14s\")",
                               "ERRO DE COMUNICAÇÃO - ignorar subtotal da venda."};
const SingleValue kValorPagoUltimoCupom = {"%014.14s", 14, false, false,
                                           "função:  ECF_ValorPagoUltimoCupom(\"%.14s\")",
                                           "ERRO DE COMUNICAÇÃO - ignorar valor pago retornado."};

// DDMMYY of a "dd/mm/yyyy" text and HHMMSS of a "hh:mm:ss" text; the stand-ins for empty ones.
void ShortDate(char* target, const char* text, size_t size) {
  if (size == 0 || text[0] == '\0') {
    // sizeof counts the NUL, so seven bytes are copied and the target must have room for them. The
    // same holds for the time below and for the "000000" of DataMovimento.
    std::memcpy(target, kNoDate, sizeof kNoDate);
    return;
  }
  PickCharacters(target, text, size, kDatePositions, 6);
}

// Same contract as ShortDate: "08:30:15" gives "083015", and an empty text gives "080000", so
// callers need no check of their own for a missing time.
void ShortTime(char* target, const char* text, size_t size) {
  if (size == 0 || text[0] == '\0') {
    std::memcpy(target, kNoTime, sizeof kNoTime);
    return;
  }
  PickCharacters(target, text, size, kTimePositions, 6);
}

// The date and time parts of a "dd/mm/yyyy hh:mm:ss" text.
template <size_t N>
void SplitDateTime(const char (&text)[N], char* date, char* time) {
  // One byte more than the field, so that a text filling all N characters still has room for its
  // NUL.
  char whole[N + 1];
  TakeField(whole, sizeof whole, text);
  std::memset(date, 0, 11);
  std::memset(time, 0, 9);
  size_t length = std::strlen(whole);
  std::memcpy(date, whole, length < 10 ? length : 10);
  // Index 10 is the separator and the time starts at 11. "25/12/2023 08:30:15" has 19 characters,
  // so rest is 8; a text with the date alone leaves the time empty.
  if (length > 11) {
    size_t rest = length - 11;
    std::memcpy(time, whole + 11, rest < 8 ? rest : 8);
  }
}

// ---- tax rates

enum class RateList { kAll, kIss, kIssIndices };

// Three parallel rows of fixed-width text. Each cell carries its own separator, so a list is built
// by copying cells end to end, and a blank first character marks a free cell. The arrays are not
// initialised here; BuildRateSlots must run before anything reads them.
struct RateSlots {
  char values[kRatePositions][6];  // "    ," or "1800,"
  char codes[kRatePositions][5];   // "   ," or "001,"
  char indices[kRatePositions][4];  // "  ," or "01,"
  // Counted from 1, so 0 means that no rate was placed.
  int highest = 0;                 // highest position used
};

// The two-digit index of an index-prefixed entry (01T18,00), else 0; rate points at the type
// letter.
int32_t CarriedIndex(const char* entry, const char** rate) {
  *rate = entry;
  // Stops at a short entry, so that entry[2] is never read beyond the terminator.
  if (entry[0] == '\0' || entry[1] == '\0') return 0;
  // "01T18,00" returns 1 with rate at the T; "T18,00" returns 0 with rate left at the start. A
  // "00" prefix also returns 0, which callers take as no index, yet the prefix is still skipped.
  if ((entry[2] == 'T' || entry[2] == 'S') && entry[0] >= '0' && entry[0] <= '9' && entry[1] >= '0' &&
      entry[1] <= '9') {
    *rate = entry + 2;
    return (entry[0] - '0') * 10 + (entry[1] - '0');
  }
  return 0;
}

// Puts the rates of one table into the slots. The caller owns the count in placed and passes it on
// from table to table, so a second walk continues the numbering of the first.
void WalkRateTable(RateList list, const TaxRateTable& table, bool iss, bool indicesUsable, int* placed,
                   RateSlots* slots) {
  for (int i = 0; i < kRateTableEntries; ++i) {
    char entry[16];
    FormatText(entry, sizeof entry, "%.10s", table.At(i, ModelLetter()));
    // An empty entry does not raise the count. Rates without an index therefore close up in the
    // full list, while in the ISS lists they keep the gap, because there the position comes from
    // i.
    if (entry[0] == '\0') continue;
    const char* rate = entry;
    const int32_t e = CarriedIndex(entry, &rate);
    int32_t p;
    if (list == RateList::kAll) {
      // In the full list a carried index decides the position only while the indices are unique.
      // Otherwise rates follow in table order: with two already placed, an entry prefixed 07 goes
      // to position 3.
      p = (e != 0 && indicesUsable) ? e : *placed + 1;
    } else {
      // In the ISS lists a carried index counts without the uniqueness test. An entry without one
      // takes its table row: i = 4 gives position 5.
      p = e != 0 ? e : i + 1;
    }
    // Positions outside 1..30 have no cell. Such a rate is dropped whole: no value, no code, no
    // index, and the count stays as it was.
    if (p < 1 || p > kRatePositions) continue;
    // The number shown in the code is the carried index even where the rate stands elsewhere. An
    // ISS rate prefixed 07 but placed third gets "107," in the third code cell.
    const int32_t k = (e >= 1 && e <= kRatePositions) ? e : p;
    int32_t codeSlot;
    // Each branch comes to p - 1, so a code always stands in the same cell number as its value in
    // the other row.
    if (list == RateList::kAll) {
      codeSlot = (indicesUsable && e != 0) ? p - 1 : *placed;
    } else {
      codeSlot = e != 0 ? p - 1 : i;
    }
    if (codeSlot >= 0 && codeSlot < kRatePositions) {
      FormatText(slots->codes[codeSlot], sizeof slots->codes[codeSlot], iss ? "1%02d," : "0%02d,", k);
    }
    // Index cells follow the table row i, not the position p: an entry in row 0 that carries index
    // 05 writes "05," into the first cell.
    if (i < kRatePositions) {
      FormatText(slots->indices[i], sizeof slots->indices[i], "%02d,", e >= 1 ? e : p);
    }
    char digits[16];
    size_t n = 0;
    // Starts after the type letter and keeps the digits alone, so "T18,00" becomes "1800". The
    // bound leaves one byte for the NUL.
    for (const char* c = rate + 1; *c != '\0' && n + 1 < sizeof digits; ++c) {
      if (*c >= '0' && *c <= '9') digits[n++] = *c;
    }
    digits[n] = '\0';
    // Four characters and the comma fill the cell exactly. When two entries come to the same
    // position, the later one overwrites the earlier.
    FormatText(slots->values[p - 1], sizeof slots->values[p - 1], "%04.4s,", digits);
    if (p > slots->highest) slots->highest = p;
    ++*placed;
  }
}

// Fills every cell with blanks first, because the list builders recognise free cells by that blank
// and would otherwise read uninitialised text.
void BuildRateSlots(RateList list, RateSlots* slots) {
  for (int i = 0; i < kRatePositions; ++i) {
    std::memcpy(slots->values[i], "    ,", 6);
    std::memcpy(slots->codes[i], "   ,", 5);
    std::memcpy(slots->indices[i], "  ,", 4);
  }
  const ParameterBlock& parameters = Parameters();
  // The uniqueness test is made for the full list alone; the ISS lists get false here, and
  // WalkRateTable does not look at it for them.
  const bool indicesUsable = list == RateList::kAll && TaxIndexesAreUnique(1);
  int placed = 0;
  // The ICMS table goes first and both walks share placed, so ISS rates without a usable index are
  // numbered on from the ICMS ones: after five ICMS rates the next is position 6.
  if (list == RateList::kAll) WalkRateTable(list, parameters.icmsRates, false, indicesUsable, &placed, slots);
  WalkRateTable(list, parameters.issRates, true, indicesUsable, &placed, slots);
}

// The rate list text: the comma of the last used slot and of all after it becomes a blank, the
// empty slots below the highest position become "0000,".
void RateListText(RateSlots* slots, bool extended, char* answer, size_t size) {
  int last = -1;
  for (int i = 0; i < kRatePositions; ++i) {
    if (slots->values[i][0] != ' ') last = i;
  }
  // Starts at the last used cell, or at the first one when the list is empty, so that an empty
  // list holds no commas at all in its values.
  for (int i = last < 0 ? 0 : last; i < kRatePositions; ++i) slots->values[i][4] = ' ';
  // Closes the gaps. With rates at positions 1 and 3, highest is 3 and the second cell turns from
  // "    ," into "0000,", giving "1800,0000,0700 " and blanks after it.
  for (int i = 0; i + 1 < slots->highest; ++i) {
    if (slots->values[i][0] == ' ') std::memcpy(slots->values[i], "0000,", 6);
  }
  answer[0] = '\0';
  const int count = extended ? kRatePositions : 16;
  size_t n = 0;
  // The short form has 16 cells of 5 characters, 80 in all, and the extended form 30, or 150. The
  // size test stops before a cell that would not fit with the closing byte.
  for (int i = 0; i < count && n + 5 < size; ++i, n += 5) std::memcpy(answer + n, slots->values[i], 5);
  if (extended) {
    // The last value cell always ends in a blank by now, so the values and the codes need this
    // comma of their own between them.
    answer[n++] = ',';
    for (int i = 0; i < kRatePositions && n + 4 < size; ++i, n += 4) std::memcpy(answer + n, slots->codes[i], 4);
  }
  // Puts the NUL over the last separator: 79 characters remain of the short form and 270 of the
  // extended one (150 + 1 + 120 - 1).
  answer[n > 0 ? n - 1 : 0] = '\0';
}

// Copies the list answer (always NUL-terminated) and logs its call line.
void AnswerList(char* buffer, const char* answer, bool extended, const char* callFormat, bool muted = false) {
  // Copies the text with its NUL, so the caller's buffer must hold the length of the chosen form
  // plus one. With a null buffer the call is still logged.
  if (buffer != nullptr) std::memcpy(buffer, answer, std::strlen(answer) + 1);
  LogCall(muted, callFormat, extended ? "\"COMPLETO\" = " : "", answer);
}

// ---- non-fiscal totalisers

}  // namespace

// ---- single values

int32_t Acrescimos(char* buffer) {
  // Nothing is read from the printer here. Entries 0, 1 and 2 of icmsTotalizers serve Acrescimos,
  // Descontos and Cancelamentos, in that order.
  LastError = 0;
  return AnswerAmount(buffer, kAcrescimos, Block().totals.icmsTotalizers[0]);
}

int32_t Cancelamentos(char* buffer) {
  LastError = 0;
  return AnswerAmount(buffer, kCancelamentos, Block().totals.icmsTotalizers[2]);
}

int32_t Descontos(char* buffer) {
  LastError = 0;
  char digits[48];
  TakeDigits(digits, sizeof digits, Block().totals.icmsTotalizers[1]);
  // The digits go through a number and back to text before the row's format gives them their
  // width; the neighbouring queries hand the record itself to AnswerAmount.
  char value[24];
  DecimalText(value, sizeof value, DigitValue(digits));
  return AnswerSingle(buffer, kDescontos, value);
}

int32_t GrandeTotal(char* buffer) {
  LastError = 0;
  DeviceFacade* device = frame_device::Device();
  CurrentCommand = kCommandReadRegisters;
  // A missing device takes the same path as a failed read: LastError is set, the cached total is
  // still handed on, and the last argument of AnswerAmount says that the read did not succeed.
  LastError = device != nullptr ? device->GrandeTotal() : kCodePortError;
  return AnswerAmount(buffer, kGrandeTotal, Block().totals.grandTotal, LastError == 0);
}

// The counter queries differ in two things alone, the row with its format and texts and the slot
// of the counter; AnswerCounter does the common work.
int32_t NumeroCupom(char* buffer) { return AnswerCounter(buffer, kNumeroCupom, kCooSlot); }

int32_t NumeroOperacoesNaoFiscais(char* buffer) {
  return AnswerCounter(buffer, kNumeroOperacoesNaoFiscais, kGnfSlot);
}

int32_t NumeroCuponsCancelados(char* buffer) {
  return AnswerCounter(buffer, kNumeroCuponsCancelados, kCancelledReceiptsSlot);
}

int32_t NumeroIntervencoes(char* buffer) { return AnswerCounter(buffer, kNumeroIntervencoes, kCroSlot); }

int32_t NumeroReducoes(char* buffer) { return AnswerCounter(buffer, kNumeroReducoes, kCrzSlot); }

int32_t NumeroLoja(char* buffer) {
  LastError = 0;
  // Sized from the record's field plus one, so the buffer follows when the record changes and a
  // completely filled field can still be terminated.
  char field[sizeof(ParameterBlock::shopNumber) + 1];
  TakeField(field, sizeof field, Parameters().shopNumber);
  return AnswerSingle(buffer, kNumeroLoja, field);
}

int32_t NumeroCaixa(char* buffer) {
  LastError = 0;
  char field[sizeof(ParameterBlock::ecfNumber) + 1];
  TakeField(field, sizeof field, Parameters().ecfNumber);
  return AnswerSingle(buffer, kNumeroCaixa, field);
}

int32_t NumeroSubstituicoesProprietario(char* buffer) {
  LastError = 0;
  // Every registered owner after the first replaced the one before.
  const uint16_t owners = Block().fiscalMemory.userCount;
  // The count is unsigned but the subtraction is made in int, so zero owners would give -1 without
  // this test. Three registered owners give 2 changes.
  const int32_t changes = owners > 0 ? owners - 1 : 0;
  return AnswerNumber(buffer, changes, "função:  ECF_NumeroSubstituicoesProprietario(\"%.4s\")",
                      "ERRO DE COMUNICAÇÃO - ignorar número de substituições.");
}

namespace {

// Register "L" reloaded on MFD printers (the code in LastError); nothing on dot-matrix printers.
void RefreshSaleRegisters() {
  // Must come before the early return: SubTotal and UltimoItemVendido take LastError == 0 as
  // success, and an old error would make a dot-matrix answer look failed.
  LastError = 0;
  if (IsMatrixPrinter()) return;
  DeviceFacade* device = frame_device::Device();
  CurrentCommand = kCommandReadRegisters;
  LastError = device != nullptr ? device->ReadRegisters("L") : kCodePortError;
}

}  // namespace

int32_t SubTotal(char* buffer) {
  // The refresh has to come before the cached block is read. If it fails, the older subtotal is
  // still handed on, together with the failed state.
  RefreshSaleRegisters();
  return AnswerAmount(buffer, kSubTotal, Block().sale.sums[kSaleSubtotal], LastError == 0);
}

int32_t UltimoItemVendido(char* buffer) {
  RefreshSaleRegisters();
  return AnswerNumber(buffer, Block().sale.lastItemNumber, "função:  ECF_UltimoItemVendido(\"%.4s\")",
                      "ERRO DE COMUNICAÇÃO - ignorar último item vendido.", LastError == 0);
}

int32_t ValorPagoUltimoCupom(char* buffer) {
  LastError = 0;
  // Answers the amount as the records last had it; unlike SubTotal, no register is read again
  // first.
  return AnswerAmount(buffer, kValorPagoUltimoCupom, Block().sale.sums[kSaleAmountPaid]);
}

int32_t NumeroSerie(char* buffer) {
  LastError = 0;
  DeviceFacade* device = frame_device::Device();
  CurrentCommand = kCommandReadRegisters;
  LastError = device != nullptr ? device->NumeroSerie() : kCodePortError;
  char number[sizeof(IdentificationRecord::fabricationNumber) + 1];
  TakeField(number, sizeof number, Block().identification.fabricationNumber);
  char padded[40];
  // Padding to 30 characters makes sure that 15 can be copied from either start. A 9-character
  // number is answered with 6 blanks after it; for one of 20 the start at 5 gives its characters 6
  // to 20.
  FormatText(padded, sizeof padded, "%-30s", number);
  // Dot-matrix numbers have at most 9 characters; the 20 of an MFD number are shown by their
  // last 15.
  const char* answer = std::strlen(number) <= 9 ? padded : padded + 5;
  CopyFixed(buffer, answer, 15);
  char shown[16];
  FormatText(shown, sizeof shown, "%.15s", answer);
  LogCall(false, "função:  ECF_NumeroSerie(\"%.15s\")", shown);
  // Needs valid records and a successful read. If either is missing, the call reports a
  // communication failure although the buffer already holds the cached number.
  if (frame_device::RecordsValidWord() != 0 && LastError == 0) return FinishCommand();
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar número de série.");
}

int32_t VersaoFirmware(char* buffer) {
  LastError = 0;
  char text[sizeof(IdentificationRecord::firmwareVersion) + 1];
  TakeField(text, sizeof text, Block().identification.firmwareVersion);
  char answer[8];
  // A short version gets one blank added, so "1.2" becomes "1.2 " and fills the four characters of
  // the answer.
  if (std::strlen(text) <= 3) {
    FormatText(answer, sizeof answer, "%s ", text);
  } else {
    // Takes two pairs of neighbouring characters and leaves out the one between them, so four
    // characters remain without the separator.
    static const int kPositions[4] = {4, 5, 7, 8};
    PickCharacters(answer, text, sizeof text, kPositions, 4);
  }
  CopyFixed(buffer, answer, 4);
  char shown[8];
  FormatText(shown, sizeof shown, "%.4s", answer);
  LogCall(false, "função:  ECF_VersaoFirmware(\"%.4s\")", shown);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar versão retornada.");
}

int32_t SimboloMoeda(char* buffer) {
  LastError = 0;
  const ParameterBlock& parameters = Parameters();
  // Starts as two blanks, so a symbol with fewer than two usable characters is already padded:
  // "R$" gives "R " and "US$" gives "US".
  char answer[3] = {' ', ' ', '\0'};
  int taken = 0;
  // Stops at the end of the field as well as at a NUL, since the record's text may fill the field
  // completely.
  for (size_t i = 0; i < sizeof parameters.currencySymbol && parameters.currencySymbol[i] != '\0' && taken < 2;
       ++i) {
    const char c = parameters.currencySymbol[i];
    if (c == ' ' || c == '$') continue;
    answer[taken++] = c;
  }
  CopyFixed(buffer, answer, 2);
  LogCall(false, "função:  ECF_SimboloMoeda(\"%.2s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar símbolo retornado da moeda.");
}

namespace {

// The first 20 characters of a registration field without any blank.
template <size_t N>
void WithoutBlanks(char* target, const char (&field)[N]) {
  size_t n = 0;
  // The limit of 20 counts the characters read, blanks included, so the target needs at most 21
  // bytes.
  for (size_t i = 0; i < N && i < 20 && field[i] != '\0'; ++i) {
    if (field[i] != ' ') target[n++] = field[i];
  }
  target[n] = '\0';
}

}  // namespace

int32_t CGC_IE(char* cnpj, char* ie) {
  LastError = 0;
  const ParameterBlock& parameters = Parameters();
  char text[24];
  char cnpjAnswer[24];
  char ieAnswer[24];
  WithoutBlanks(text, parameters.userCnpj);
  // Padded with blanks or cut to exactly 18, so the fixed copy below always has its full width.
  // The scratch text is free again after this and serves the second field.
  FormatText(cnpjAnswer, sizeof cnpjAnswer, "%-18.18s", text);
  WithoutBlanks(text, parameters.userIe);
  FormatText(ieAnswer, sizeof ieAnswer, "%-15.15s", text);
  CopyFixed(cnpj, cnpjAnswer, 18);
  CopyFixed(ie, ieAnswer, 15);
  LogCall(false, "função:  ECF_CGC_IE(\"%.18s\",\"%.15s\")", cnpjAnswer, ieAnswer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar dados cadastrais do usuário.");
}

void OwnerHeaderText(char* plain, size_t size) {
  const ParameterBlock& parameters = Parameters();
  // The extra 8 bytes cover the three line ends of two characters each and the NUL.
  char joined[sizeof parameters.companyName + sizeof parameters.tradeName + sizeof parameters.address + 8];
  char line[sizeof parameters.address + 1];
  joined[0] = '\0';
  TakeField(line, sizeof line, parameters.companyName);
  FormatText(joined, sizeof joined, "%s\r\n", line);
  TakeField(line, sizeof line, parameters.tradeName);
  AppendFormatted(joined, sizeof joined, "%s\r\n", static_cast<const void*>(line));
  TakeField(line, sizeof line, parameters.address);
  AppendFormatted(joined, sizeof joined, "%s\r\n", static_cast<const void*>(line));

  // The printer's markup stays out: a SYN byte with the byte after it, and the "<ld>" marker.
  constexpr size_t kExamined = 499;
  size_t n = 0;
  const size_t length = std::strlen(joined);
  // The loop header has no step, because the branches advance by different amounts: 2 for a SYN
  // pair, 4 for the marker, 1 for a kept character. The limit of 499 counts source characters,
  // markup included; the limit on n keeps a byte for the NUL.
  for (size_t i = 0; i < length && i < kExamined && n + 1 < size;) {
    if (joined[i] == kSyn) {
      // A SYN as the very last character moves i past the length, which simply ends the loop.
      i += 2;
      continue;
    }
    // The length test keeps the four-character comparison inside the text, and the comparison
    // ignores case, so "<LD>" is dropped too.
    if (i + 4 <= length && CompareNoCaseN(joined + i, "<ld>", 4) == 0) {
      i += 4;
      continue;
    }
    plain[n++] = joined[i++];
  }
  plain[n] = '\0';
}

int32_t ClicheProprietario(char* buffer) {
  LastError = 0;
  char plain[kOwnerHeaderSize];
  OwnerHeaderText(plain, sizeof plain);
  char answer[192];
  // The line ends of the header count among the 186 characters; a shorter header is filled with
  // blanks, a longer one is cut.
  FormatText(answer, sizeof answer, "%-186.186s", plain);
  CopyFixed(buffer, answer, 186);
  LogCall(false, "função:  ECF_ClicheProprietario(\"%.186s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar cabeçalho retornado.");
}

int32_t DataHoraReducao(char* date, char* time) {
  LastError = 0;
  char dateText[11];
  char timeText[9];
  SplitDateTime(Area().LastReductionText, dateText, timeText);
  char dateAnswer[7];
  char timeAnswer[7];
  // With no reduction recorded the text is empty, both parts come out empty, and the answer is
  // "010105" and "080000".
  ShortDate(dateAnswer, dateText, sizeof dateText);
  ShortTime(timeAnswer, timeText, sizeof timeText);
  CopyFixed(date, dateAnswer, 6);
  CopyFixed(time, timeAnswer, 6);
  LogCall(false, "função:  ECF_DataHoraReducao(\"%.6s\",\"%.6s\")", dateAnswer, timeAnswer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - sem data e hora.");
}

int32_t DataMovimento(char* date) {
  LastError = 0;
  // Taken once, before the automatic closing below can change the state, so the branches all judge
  // the same value.
  const uint16_t dayState = frame_device::DayState();
  char answer[7];
  // The order of the tests matters. A day without movement is settled first; then a pending
  // closing, which makes this query act on the printer, but only with no document open and the
  // automatic option on; the stored date and the clock are used when neither applies.
  if (dayState == 1 || (dayState == 0 && frame_device::StatusFlag(1) == 1)) {
    std::memcpy(answer, kNoMovement, sizeof kNoMovement);
  } else if (dayState == 2 && frame_device::OpenDocumentKind() == 0 && Settings().options.autoZFlag != 0) {
    // The pending Z of the automatic setting: the notice, then the day closing.
    RunAutomaticZ();
    std::memcpy(answer, kNoMovement, sizeof kNoMovement);
  } else if (MovementDate[0] != '\0') {
    ShortDate(answer, MovementDate, sizeof MovementDate);
  } else {
    // Last resort when no movement date is stored: the date part of the cached clock. If that is
    // empty too, ShortDate answers "010105".
    char dateText[11];
    char timeText[9];
    SplitDateTime(Block().clock.dateTime, dateText, timeText);
    ShortDate(answer, dateText, sizeof dateText);
  }
  CopyFixed(date, answer, 6);
  LogCall(true, "função:  ECF_DataMovimento(\"%.6s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - sem data de movimento.");
}

int32_t VerificaModoOperacao(char* buffer) {
  LastError = 0;
  // Only day state 3 answers '0'; any other state, including ones this code does not list, answers
  // '1'.
  const char mode = frame_device::DayState() == 3 ? '0' : '1';
  const char answer[2] = {mode, '\0'};
  CopyFixed(buffer, answer, 1);
  LogCall(true, "função:  ECF_VerificaModoOperacao(\"%c\")", static_cast<int32_t>(mode));
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar modo de operação retornado.");
}

// ---- not offered

int32_t MinutosImprimindo(char* buffer) {
  return NotOffered(buffer, "função:  ECF_MinutosImprimindo() inválida no ECF");
}

int32_t MinutosLigada(char* buffer) { return NotOffered(buffer, "função:  ECF_MinutosLigada() inválida no ECF"); }

int32_t MonitoramentoPapel(int32_t* value) {
  LastError = 0;
  // Written before the records are tested, so the caller finds zero on the failure path as well.
  if (value != nullptr) *value = 0;
  LogTextLine("função:  ECF_MonitoramentoPapel() inválida no ECF - valor sempre zero.");
  if (frame_device::RecordsValidWord() != 0) {
    // The call returns the success value while LastError says that the function is not offered; a
    // caller that looks at the return value alone sees a normal answer of zero.
    LastError = kNotOffered;
    return FinishQuery(1);
  }
  return CommunicationFailure("ERRO DE COMUNICAÇÃO");
}

// ---- own shapes

int32_t DataHoraImpressora(char* date, char* time) {
  LastError = 0;
  DeviceFacade* device = frame_device::Device();
  char dateAnswer[7];
  char timeAnswer[7];
  bool usable = false;
  // A read can succeed and still leave an incomplete text, so the loop repeats until both parts
  // have their full length. A missing device fails each try in the same way.
  for (int attempt = 0; attempt < kClockTries && !usable; ++attempt) {
    CurrentCommand = kCommandReadRegisters;
    LastError = device != nullptr ? device->DataHoraImpressora() : kCodePortError;
    char dateText[11];
    char timeText[9];
    SplitDateTime(Block().clock.dateTime, dateText, timeText);
    usable = LastError == 0 && std::strlen(dateText) >= 10 && std::strlen(timeText) >= 8;
    if (usable) {
      PickCharacters(dateAnswer, dateText, sizeof dateText, kDatePositions, 6);
      PickCharacters(timeAnswer, timeText, sizeof timeText, kTimePositions, 6);
    }
  }
  if (!usable) {
    std::memcpy(dateAnswer, kNoDate, sizeof kNoDate);
    std::memcpy(timeAnswer, kNoTime, sizeof kNoTime);
    LastError = kCodeNoReply;
  }
  CopyFixed(date, dateAnswer, 6);
  CopyFixed(time, timeAnswer, 6);
  LogCall(false, "função:  ECF_DataHoraImpressora(\"%.6s\",\"%.6s\")", dateAnswer, timeAnswer);
  return FinishCommand();
}

int32_t FlagsFiscais(int32_t* flags) {
  LastError = 0;
  const DeviceSnapshot& block = Block();
  // The conditions add up independently: an open document of kind 2 during daylight saving gives 1
  // + 4 = 5. Values 16 and 64 are not set by any of them.
  int32_t bits = 0;
  if (frame_device::OpenDocumentKind() == 2) bits |= 1;
  if (block.sale.stateDigit == 2) bits |= 2;
  if (block.clock.daylightSaving == 1) bits |= 4;
  if (frame_device::DayState() == 1) bits |= 8;
  if ((block.sale.documentState == 2 || block.sale.documentState == 10) && block.sale.stateDigit != 0 &&
      block.sale.stateDigit != 5) {
    bits |= 32;
  }
  if (CurrentFrameServices().memoryStateWord() == 80) bits |= 128;
  // The bits come from the cached records and are stored before the status refresh below, so that
  // refresh decides the return value but does not change this answer.
  if (flags != nullptr) *flags = bits;
  // The value in hexadecimal ("%Xd" is the formatter's hexadecimal number).
  LogCall(true, "função:  ECF_FlagsFiscais(0x%0Xd)", bits);
  DeviceFacade* device = frame_device::Device();
  // The order of the tests matters: with invalid records or no device the printer is not asked at
  // all.
  if (frame_device::RecordsValidWord() != 0 && device != nullptr && device->RefreshStatus()) {
    LastError = 0;
    return FinishQuery(1);
  }
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar flags fiscais.");
}

int32_t VerificaEstadoImpressora(int32_t* ack, int32_t* st1, int32_t* st2) {
  // Both globals are saved so that a status query made in the middle of an opening or an item
  // cancellation does not disturb it. They are put back after FinishQuery, on the single way out.
  const uint8_t savedOpening = OpeningInProgress;
  const uint8_t savedCancelMark = ItemCancelMark;
  ItemCancelMark = 0;
  LastError = 0;
  int32_t a = 0;
  int32_t s1 = 0;
  int32_t s2 = 0;
  int32_t r = CheckCommunicationError(&a, &s1, &s2);
  // Clears bits 0 and 7 of the second status byte, before the test below and before the caller
  // gets it; the first byte is passed on unmasked.
  s2 &= 126;
  // Overrides the result of the check when nothing serious is left. Bit 1 of the first byte is
  // ignored and bit 2 of the second tolerated: s1 = 2 and s2 = 5 become 2 and 4, and the answer is
  // 1.
  if ((s1 & 253) == 0 && (s2 == 0 || s2 == 4)) r = 1;
  if (ack != nullptr) *ack = a;
  if (st1 != nullptr) *st1 = s1;
  if (st2 != nullptr) *st2 = s2;
  LogCall(true, "função:  ECF_VerificaEstadoImpressora(0x%Xd,0x%Xd,0x%Xd)", a, s1, s2);
  const int32_t result = FinishQuery(r);
  OpeningInProgress = savedOpening;
  ItemCancelMark = savedCancelMark;
  return result;
}

int32_t VerificaTipoImpressora(int32_t* type) {
  LastError = 0;
  const char* model = Block().identification.modelName;
  char name[sizeof(IdentificationRecord::modelName) + 1];
  FormatText(name, sizeof name, "%.21s", model);
  struct ModelType {
    const char* prefix;
    int32_t length;
    int32_t type;
  };
  // The four-digit models must stand before the three-digit ones: 310 is the beginning of 3100 and
  // 510 of 5100, so in the other order those printers would be answered as type 2.
  static const ModelType kTypes[] = {
      {"IF QM3100", 9, 1}, {"IF QM5100", 9, 1}, {"IF QM5500", 9, 1},
      {"IF QM310", 8, 2},  {"IF QM330", 8, 2},  {"IF QM510", 8, 2},
  };
  // Names that match no row are type 1 as well, so the type 1 rows serve to end the search before
  // a shorter prefix can match.
  int32_t value = 1;
  for (const ModelType& row : kTypes) {
    if (std::strlen(name) >= static_cast<size_t>(row.length) && CompareNoCaseN(name, row.prefix, row.length) == 0) {
      value = row.type;
      break;
    }
  }
  if (type != nullptr) *type = value;
  LogCall(true, "função:  ECF_VerificaTipoImpressora(%4d)", value);
  return GuardRecords("ERRO DE COMUNICAÇÃO - retorno sempre igual a dois.");
}

int32_t VerificaTruncamento(char* buffer) {
  LastError = 0;
  const int32_t model = ModelCode();
  char answer = '1';
  // These models answer '1' without a look at the settings; for the others '0' is answered when
  // the rounding option is exactly 1.
  if (model == 2 || model >= 50) {
    LogCall(false, "função:  ECF_VerificaTruncamento(\"%c\") - sempre trunca.", static_cast<int32_t>(answer));
  } else {
    answer = Settings().options.abntRounding == 1 ? '0' : '1';
    LogCall(false, "função:  ECF_VerificaTruncamento(\"%c\")", static_cast<int32_t>(answer));
  }
  if (buffer != nullptr) {
    buffer[0] = answer;
    buffer[1] = '\0';
  }
  return GuardRecords("ERRO DE COMUNICAÇÃO");
}

namespace {

// The form number 1..20 that a name written as digits gives (commas, points and blanks
// ignored), else 0.
int32_t FormNumber(const char* name) {
  int32_t value = 0;
  int digits = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ',' || *c == '.' || *c == ' ') continue;
    if (*c < '0' || *c > '9') return 0;
    // At most four digits keep the value far from overflow. Leading zeros count as digits: "0005"
    // gives 5, but "00005" gives 0 and is then looked up as a name.
    if (++digits > 4) return 0;
    value = value * 10 + (*c - '0');
  }
  // A number outside 1..20 gives 0 as well, so "21" is searched as the name of a form.
  return (value >= 1 && value <= kPaymentForms) ? value : 0;
}

}  // namespace

int32_t ValorFormaPagamento(const char* name, char* buffer) {
  LastError = 0;
  if (name == nullptr || buffer == nullptr) {
    LogTextLine("ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL - ECF_ValorFormaPagamento()");
    LastError = -162;
    return FinishQuery(kApiRefused);
  }
  // Leaves an empty string for the case that the form is not found; a match overwrites it below.
  buffer[0] = '\0';
  const ParameterBlock& parameters = Parameters();
  char wanted[24];
  FormatText(wanted, sizeof wanted, "%.15s", name);
  // A number is turned into the stored name and then searched like any other. "03" reads entry 2;
  // if that entry is empty, the search below skips empty names and the call ends as not found.
  if (const int32_t number = FormNumber(wanted)) {
    FormatText(wanted, sizeof wanted, "%.15s", parameters.paymentMethods.At(number - 1).name);
  }
  TrimBoth(wanted);
  const uint16_t count = PaymentFormCount();
  for (int i = 0; i < count; ++i) {
    const PaymentMethodEntry& entry = parameters.paymentMethods.At(i);
    if (entry.name[0] == '\0') continue;
    char entryName[24];
    FormatText(entryName, sizeof entryName, "%.20s", entry.name);
    TrimTrailing(entryName);
    if (!EqualNoCase(entryName, wanted)) continue;
    char digits[48];
    // Amounts and names share their index, so i from the name table selects the amount. The search
    // ends at the first match when two forms have the same name.
    TakeDigits(digits, sizeof digits, Block().totals.paymentAmounts[i]);
    char answer[16];
    FormatText(answer, sizeof answer, "%014.14s", digits);
    CopyFixed(buffer, answer, 14);
    LogCall(true, "função:  ECF_ValorFormaPagamento(\"%.16s\",\"%.14s\")", name, answer);
    return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar os valores retornados.");
  }
  // The two error values differ: LastError tells -20 while the call returns -24, unless the
  // records are invalid, which is reported as a communication failure instead.
  LastError = -20;
  FormatText(LogLine, sizeof LogLine, "ERRO:  %s(\"%.40s\",\"\")  CODIGO 20  = FORMA DE PAGAMENTO NÃO CADASTRADA",
             MuteCallLog != 0 ? "ECF_ValorFormaPagamentoMFD" : "ECF_ValorFormaPagamento", name);
  WriteLogLine(LogLine);
  if (frame_device::RecordsValidWord() != 0) return FinishQuery(-24);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar retorno das formas de pagamento.");
}

int32_t ValorTotalizadorNaoFiscal(const char* name, char* buffer) {
  LastError = 0;
  if (name == nullptr) {
    LogTextLine("ERRO: CODIGO 70 =  LEGENDA NÃO PODE SER NULL - ECF_ValorTotalizadorNaoFiscal()");
    LastError = -70;
    return FinishQuery(kApiRefused);
  }
  // No buffer for the amount: nothing could be answered.
  if (buffer == nullptr) {
    LogTextLine("ERRO: CODIGO  4 =  BUFFER NÃO PODE SER NULL - ECF_ValorTotalizadorNaoFiscal()");
    LastError = -4;
    return FinishQuery(kApiRefused);
  }
  const uint16_t count = TotalizerCount();
  const char* rest = name;
  char sign = '+';
  // One leading sign is taken off and chooses between totalisers of the same name; without it '+'
  // is assumed. "-ABC" searches ABC and prefers the entry with '-'.
  if (*rest == '+' || *rest == '-') sign = *rest++;
  char wanted[24];
  FormatText(wanted, sizeof wanted, "%-15.15s", rest);
  TrimBoth(wanted);

  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  // An entry with the name and the sign ends the search at once. An entry with the other sign is
  // only remembered, the last one winning, and is used when no exact match turns up.
  int found = -1;
  int otherSign = -1;
  for (int slot = 0; slot < count; ++slot) {
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    if (!SlotListed(entry)) continue;
    char entryName[32];
    TotalizerName(slot, entryName, sizeof entryName);
    TrimBoth(entryName);
    if (!EqualNoCase(entryName, wanted)) continue;
    if (entry.sign == sign) {
      found = slot;
      break;
    }
    otherSign = slot;
  }
  if (found < 0) found = otherSign;

  if (found >= 0) {
    char digits[48];
    TakeDigits(digits, sizeof digits, Block().totals.nonFiscalAmounts[found]);
    char answer[16];
    FormatText(answer, sizeof answer, "%014.14s", digits);
    CopyFixed(buffer, answer, 14);
    LogCall(true, "função:  ECF_ValorTotalizadorNaoFiscal(\"%.19s\",\"%.14s\")", name, answer);
    // This query judges by the on-line word, not by the records' guard that most of its neighbours
    // use; the amount is in the buffer by now in either case.
    if (frame_device::OnLineWord() == 0) {
      return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar valor não fiscal retornado.");
    }
    return FinishQuery(1);
  }
  // As with the payment forms there are two values: LastError is -34 and the return value -25. The
  // buffer stays untouched on this path.
  LastError = -34;
  FormatText(LogLine, sizeof LogLine,
             "ERRO:  ECF_ValorTotalizadorNaoFiscal(\"%.20s\")  CODIGO 34 =  TOTALIZADOR NÃO FISCAL NÃO PROGRAMADO",
             name);
  WriteLogLine(LogLine);
  if (frame_device::OnLineWord() != 0) return FinishQuery(-25);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar valor não fiscal retornado.");
}

// ---- lists

namespace {

// A rate list answered from the cached tax-rate table: the list's slots as text, the call line,
// then the records' guard.
int32_t AnswerRateList(char* buffer, RateList list, const char* callFormat, const char* failureLine) {
  LastError = 0;
  // The buffer is input as well: its text on entry asks for the extended form. It must be looked
  // at before AnswerList writes the answer over it.
  const bool extended = BeginsWithComplete(buffer);
  RateSlots slots;
  BuildRateSlots(list, &slots);
  char answer[kRateListExtendedLength + 8];
  RateListText(&slots, extended, answer, sizeof answer);
  AnswerList(buffer, answer, extended, callFormat);
  return GuardRecords(failureLine);
}

// Each listed totaliser of the printer's table with its position in the non-fiscal lists, in slot
// order, until every field of the list is placed.
template <typename Place>
void PlaceListedTotalizers(Place place) {
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  int placed = 0;
  // Two limits: the slots of the table and the nine fields of the list. Slots that are not listed
  // or have no position do not use up a field.
  for (int slot = 0; slot < kNonFiscalSlots && placed < kNonFiscalListFields; ++slot) {
    if (!SlotListed(table.At(slot))) continue;
    const int32_t position = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalListFields);
    // The callers multiply the position into an offset in their answer, so this test is what keeps
    // their writes inside the text.
    if (position < 0 || position >= kNonFiscalListFields) continue;
    place(slot, position);
    ++placed;
  }
}

}  // namespace

int32_t RetornoAliquotas(char* buffer) {
  return AnswerRateList(buffer, RateList::kAll, "função:  ECF_RetornoAliquotas(%s\"%.300s\")",
                        "ERRO DE COMUNICAÇÃO - ignorar alíquotas.");
}

int32_t VerificaAliquotasIss(char* buffer) {
  return AnswerRateList(buffer, RateList::kIss, "função:  ECF_VerificaAliquotasIss(%s\"%.300s\")",
                        "ERRO DE COMUNICAÇÃO - ignorar alíquotas de ISS retornadas.");
}

int32_t VerificaIndiceAliquotasIss(char* buffer) {
  // Works like AnswerRateList, but on the index cells. Gaps below the last used cell stay "  ,"
  // here and are not filled with zeros.
  LastError = 0;
  const bool extended = BeginsWithComplete(buffer);
  RateSlots slots;
  BuildRateSlots(RateList::kIssIndices, &slots);
  int last = -1;
  for (int i = 0; i < kRatePositions; ++i) {
    if (slots.indices[i][0] != ' ') last = i;
  }
  for (int i = last < 0 ? 0 : last; i < kRatePositions; ++i) slots.indices[i][2] = ' ';
  char answer[kIndexListExtendedLength + 8];
  const int count = extended ? kRatePositions : 16;
  size_t n = 0;
  // 16 cells of 3 characters leave 47 after the last separator is cut, 30 cells leave 89. The
  // count is never below 16, so n - 1 cannot go below zero.
  for (int i = 0; i < count; ++i, n += 3) std::memcpy(answer + n, slots.indices[i], 3);
  answer[n - 1] = '\0';
  AnswerList(buffer, answer, extended, "função:  ECF_VerificaIndiceAliquotasIss(%s\"%.90s\")");
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar índices retornados.");
}

int32_t ContadoresTotalizadoresNaoFiscais(char* buffer) {
  LastError = 0;
  char answer[kNonFiscalCountersLength + 1];
  // Nine cells of five characters take 45 bytes; the last comma falls on the place that then gets
  // the NUL, which leaves 44.
  for (int i = 0; i < kNonFiscalListFields; ++i) {
    std::memcpy(answer + 5 * i, "0000,", 5);
  }
  answer[kNonFiscalCountersLength] = '\0';
  PlaceListedTotalizers([&answer](int slot, int32_t position) {
    TotalizerCounter(slot, answer + 5 * position);
    // The counter is written with a NUL over its cell's comma, so the comma is put back. The last
    // cell is left alone, since there the NUL ends the whole text.
    if (position + 1 < kNonFiscalListFields) answer[5 * position + 4] = ',';
  });
  CopyFixed(buffer, answer, kNonFiscalCountersLength);
  LogCall(false, "função:  ECF_ContadoresTotalizadoresNaoFiscais(\"%.44s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar retorno dos contadores.");
}

int32_t VerificaTotalizadoresNaoFiscais(char* buffer) {
  LastError = 0;
  char answer[kNonFiscalNamesLength + 1];
  std::memset(answer, ' ', kNonFiscalNamesLength);
  // Names are 19 wide, so the commas stand at 19, 39 and so on up to 159, and the text is 9 * 20 -
  // 1 = 179 long.
  for (int i = 1; i < kNonFiscalListFields; ++i) answer[20 * i - 1] = ',';
  answer[kNonFiscalNamesLength] = '\0';
  PlaceListedTotalizers([&answer](int slot, int32_t position) {
    char field[24];
    ListedTotalizerName(slot, field, sizeof field);
    // Exactly 19 characters without the NUL, so the comma behind the name survives and the list
    // does not end early.
    std::memcpy(answer + 20 * position, field, 19);
  });
  CopyFixed(buffer, answer, kNonFiscalNamesLength);
  LogCall(false, "função:  ECF_VerificaTotalizadoresNaoFiscais(\"%.179s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar retorno dos totalizadores não fiscais.");
}

int32_t VerificaRecebimentoNaoFiscal(char* buffer) {
  LastError = 0;
  // Four characters of counter, 20 of amount and 19 of name.
  constexpr int kField = 43;
  char answer[kNonFiscalReceiptsLength + 1];
  for (int i = 0; i < kReceiptListFields; ++i) {
    FormatText(answer + 44 * i, kField + 1, "%024s%19s", "", "");
    // FormatText ends each field with a NUL just where the comma belongs, so the comma is set
    // afterwards. The whole list has 50 * 44 - 1 = 2199 characters.
    if (i + 1 < kReceiptListFields) answer[44 * i + kField] = ',';
  }
  answer[kNonFiscalReceiptsLength] = '\0';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  const uint16_t count = TotalizerCount();
  for (int slot = 0; slot < count; ++slot) {
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    // Totalisers with a minus sign are left out; their fields keep the empty form.
    if (!SlotListed(entry) || entry.sign == '-') continue;
    const int32_t position = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalSlots);
    if (position < 0 || position >= kReceiptListPositions) continue;
    char counter[8];
    TotalizerCounter(slot, counter);
    char digits[48];
    TakeDigits(digits, sizeof digits, Block().totals.nonFiscalAmounts[slot]);
    char name[24];
    ListedTotalizerName(slot, name, sizeof name);
    char field[kField + 8];
    FormatText(field, sizeof field, "%s%020.20s%-19.19s", counter, digits, name);
    // The field is built apart and copied without its NUL; formatting it in place would cut the
    // list at this field.
    std::memcpy(answer + 44 * position, field, kField);
  }
  if (buffer != nullptr) std::memcpy(buffer, answer, sizeof answer);
  LogCall(false, "função:  ECF_VerificaRecebimentoNaoFiscal(\"%.2200s\")", answer);
  if (frame_device::OnLineWord() != 0) return FinishQuery(1);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar recebimentos retornados.");
}

int32_t VerificaFormasPagamento(char* buffer) {
  LastError = 0;
  constexpr int kField = 58;
  const DeviceSnapshot& block = Block();
  const ParameterBlock& parameters = Parameters();
  const bool valid = frame_device::RecordsValidWord() != 0;
  char answer[kPaymentFormListLength + 8];
  size_t n = 0;
  uint64_t received = 0;
  for (int i = 0; i < kPaymentListFields; ++i, n += kField) {
    // Rows 20 to 49 have no payment form and stay empty. Without valid records the first 20 are
    // empty too, so the list keeps its full shape in every case.
    if (!valid || i >= kPaymentForms) {
      FormatText(answer + n, kField + 1, "%16s%041s,", "", "");
      continue;
    }
    const PaymentMethodEntry& entry = parameters.paymentMethods.At(i);
    char name[24];
    FormatText(name, sizeof name, "%.20s", entry.name);
    char total[48];
    TakeDigits(total, sizeof total, block.totals.paymentAmounts[i]);
    char last[48];
    TakeDigits(last, sizeof last, block.sale.paymentSlots[i].amount);
    const bool used = name[0] != '\0' && PaymentFormUsed(block, i);
    // 16 + 20 + 20 characters, the used mark and the comma make 58. The extra byte takes a NUL
    // that the next row, or the closing rows, start over.
    FormatText(answer + n, kField + 1, "%-16.16s%020.20s%020.20s%c,", name, total, last,
               static_cast<int32_t>(used ? '1' : '0'));
  }
  // Sums all 20 forms, unnamed ones included, and does so from the cached amounts even when the
  // rows above were left empty.
  for (int i = 0; i < kPaymentForms; ++i) {
    char total[48];
    TakeDigits(total, sizeof total, block.totals.paymentAmounts[i]);
    received += DigitValue(total);
  }
  // After the loop n is 50 * 58 = 2900, the place where the closing rows begin.
  PaymentListClosingRows(answer + n, kField, block, received);
  if (buffer != nullptr) std::memcpy(buffer, answer, kPaymentFormListLength + 1);
  LogCall(true, "função:  ECF_VerificaFormasPagamento(\"%.4000s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar valores das formas de pagamento.");
}
