// Counter and register queries: fixed-width answers from the counter, totaliser and sale
// records, the status word built from the status flags, and the long register lists.
#include "operations/queries/counter_queries.h"

#include <cstdio>
#include <cstring>

#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/queries/period_queries.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/matrix_protocol.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

using namespace query_answers;

namespace {

// Handed to FinishQuery when the records could not be read. RetornaErroExtendido uses the same
// value for a positive LastError, and RetornaValorComprovanteNaoFiscal keeps the default 0
// instead.
constexpr int kCounterFailure = -27;
// RetornaCRZRestante subtracts the reduction counter from this limit: a counter of 000123 leaves
// 3693 - 123 = 3570.
constexpr int kReductionLimit = 3693;
constexpr int kNonFiscalSlots = 30;
// Positions count from 0 while legends count from 1. In the 16-field list this value is also the
// base that is subtracted, so this legend lands in field 0 and the next one in field 1.
constexpr int kWithdrawalPosition = 28;  // legend 29, SANGRIA
constexpr int kSupplyPosition = 29;      // legend 30, SUPRIMENTO
// Fourteen amount characters and four counter characters. With its comma a field takes 19 places,
// which is why the lists are indexed by 19 * k.
constexpr int kCnfnvField = 18;

// The precision cuts a longer text on the right and the width fills a shorter one on the left.
// Standard printf leaves the 0 flag undefined with %s, so all these formats depend on how
// FormatText treats it and should not be passed to the C library instead.
const SingleValue kVendaBruta = {"%018.18s",
                                 18,
                                 false,
                                 false,
                                 "função:  ECF_VendaBruta(\"%.18s\")",
                                 "ERRO DE COMUNICAÇÃO - ECF_VendaBruta()",
                                 kCounterFailure};
const SingleValue kAcrescimoNF = {"%014.14s",
                                  14,
                                  false,
                                  false,
                                  "função:  ECF_RetornaAcrescimoNF(\"%.14s\")",
                                  "ERRO DE COMUNICAÇÃO - ECF_RetornaAcrescimoNF()",
                                  kCounterFailure};
const SingleValue kDescontoNF = {"%014.14s",
                                 14,
                                 false,
                                 false,
                                 "função:  ECF_RetornaDescontoNF(\"%.14s\")",
                                 "ERRO DE COMUNICAÇÃO - ECF_RetornaDescontoNF()",
                                 kCounterFailure};
const SingleValue kCancelamentoNF = {"%014.14s",
                                     14,
                                     false,
                                     false,
                                     "função:  ECF_RetornaCancelamentoNF(\"%.14s\")",
                                     "ERRO DE COMUNICAÇÃO - ECF_RetornaCancelamentoNF()",
                                     kCounterFailure};
const SingleValue kTroco = {"%014.14s",
                            14,
                            false,
                            false,
                            "função:  ECF_RetornaTroco(\"%.14s\")",
                            "ERRO DE COMUNICAÇÃO - ECF_RetornaTroco()",
                            kCounterFailure};
const SingleValue kGnf = {"%06.6s",
                          6,
                          false,
                          false,
                          "função:  ECF_RetornaGNF(\"%.6s\")",
                          "ERRO DE COMUNICAÇÃO - ECF_RetornaGNF()",
                          kCounterFailure};
// The counter is formatted six wide and the last four characters are copied: 000123 answers 0123,
// and 012345 answers 2345, losing its leading digits. Width and lastOf belong together here, since
// without lastOf the first four would be copied.
const SingleValue kCro = {"%06.6s",
                          4,
                          true,
                          false,
                          "função:  ECF_RetornaCRO(\"%4.4s\")",
                          "ERRO DE COMUNICAÇÃO - ECF_RetornaCRO()",
                          kCounterFailure};
const SingleValue kCrz = {"%06.6s",
                          4,
                          true,
                          false,
                          "função:  ECF_RetornaCRZ(\"%.4s\")",
                          "ERRO DE COMUNICAÇÃO - ECF_RetornaCRZ()",
                          kCounterFailure};
const SingleValue kCfCancelados = {"%06.6s",
                                   4,
                                   true,
                                   false,
                                   "função:  ECF_RetornaCFCancelados(\"%.4s\")",
                                   "ERRO DE COMUNICAÇÃO ECF_RetornaCFCancelados()",
                                   kCounterFailure};
const SingleValue kCnfCancelados = {"%06.6s",
                                    4,
                                    true,
                                    false,
                                    "função:  ECF_RetornaCNFCancelados(\"%.4s\")",
                                    "ERRO DE COMUNICAÇÃO - ECF_RetornaCNFCancelados()",
                                    kCounterFailure};

// The digits of a counter slot.
void CounterDigits(char* target, size_t size, int32_t slot) {
  // One byte more than the slot, for the NUL. Characters that are not digits are dropped, and when
  // target is too small the first digits are the ones kept. An empty slot gives an empty text,
  // which the width of the caller's format then fills.
  char field[kCounterSlotSize + 1];
  TakeCounter(field, sizeof field, slot);
  size_t n = 0;
  for (const char* c = field; *c != '\0' && n + 1 < size; ++c) {
    if (*c >= '0' && *c <= '9') target[n++] = *c;
  }
  target[n] = '\0';
}

// "%0W.Ws" of the digits of a text field.
template <size_t N>
void FormatDigits(char* target, size_t size, const char* format, const char (&field)[N]) {
  // An empty field gives an empty digit text, so the whole answer comes from the width of the
  // format. The format must hold exactly one string conversion, and target needs its width plus a
  // NUL, plus one more where the format ends in a comma.
  char digits[48];
  TakeDigits(digits, sizeof digits, field);
  FormatText(target, size, format, digits);
}

// Decimal value of the digits at the start of a text (at most `count` of them).
int32_t LeadingNumber(const char* text, int count) {
  // Stops at the first character that is not a digit, the NUL included, so it does not read past
  // the end of a shorter text. "07T" with count 2 gives 7 and an empty text gives 0. A count of at
  // most 9 keeps the value within int32_t.
  int32_t value = 0;
  for (int i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// One 18-character field of the unlinked non-fiscal totalisers: amount and counter.
void CnfnvField(int slot, char* field) {
  char amount[48];
  TakeDigits(amount, sizeof amount, Block().totals.nonFiscalAmounts[slot]);
  char counter[16];
  CounterDigits(counter, sizeof counter, kNonFiscalCounterSlot + slot);
  char text[40];
  // The amount fills exactly 14 places, so the counter written at offset 14 replaces its NUL and
  // the two form one text of 18 characters.
  FormatText(text, sizeof text, "%014.14s", amount);
  FormatText(text + 14, sizeof text - 14, "%04.4s", counter);
  // Copied without the NUL, because the place after the field holds the comma that BuildCnfnv has
  // already written.
  std::memcpy(field, text, kCnfnvField);
}

// The unlinked non-fiscal totalisers' fields into answer (570 or 304 characters, not
// terminated), 30 or 16 of them.
void BuildCnfnv(char* answer, int count) {
  // 30 * 19 = 570 or 16 * 19 = 304 characters. Filling with zeros first means a position without a
  // programmed totaliser reads as a zero amount and a zero counter.
  const int total = count == 30 ? kCnfnvExtendedLength + 1 : kCnfnvLength + 1;
  std::memset(answer, '0', total);
  // Commas separate the fields but none follows the last one, so the final character stays '0'.
  // RetornaCNFNV copies that character too and replaces it by a NUL when the setting asks for one.
  for (int k = 0; k + 1 < count; ++k) answer[19 * k + kCnfnvField] = ',';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  const uint16_t online = frame_device::OnLineWord();
  // The on-line word bounds the walk, and the table size caps it so that At() is not asked for a
  // slot beyond the table.
  const int walked = online < NonFiscalTotalizerTable::kSlots ? online : NonFiscalTotalizerTable::kSlots;
  int placed = 0;
  // The first pass places only the withdrawal and supply totalisers: at fields 28 and 29 of the
  // long list, at fields 0 and 1 of the short one. It ends once two are placed.
  for (int slot = 0; slot < walked && slot < count && placed < 2; ++slot) {
    if (!SlotListed(table.At(slot))) continue;
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalSlots);
    if (p != kWithdrawalPosition && p != kSupplyPosition) continue;
    const int target = count == 30 ? p : p - kWithdrawalPosition;
    CnfnvField(slot, answer + 19 * target);
    ++placed;
  }
  if (online == 0) return;
  // The second pass places the other legends at their own positions. It must come second: in the
  // short list a totaliser at position 0 or 1 overwrites the withdrawal or supply field put there
  // before. RetornaValorComprovanteNaoFiscal gives numbers 1 and 2 the same precedence.
  for (int slot = 0; slot < walked; ++slot) {
    if (!SlotListed(table.At(slot))) continue;
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalSlots);
    if (p < 0 || p >= count || p >= kWithdrawalPosition) continue;
    CnfnvField(slot, answer + 19 * p);
  }
}

// The fourteen digits of the day total of payment form i, zeros for a form without a name.
void PaymentTotal(int i, char* target) {
  const PaymentMethodEntry& entry = Parameters().paymentMethods.At(i);
  // The second test keeps a longer list from indexing paymentAmounts past its slots. Such a form
  // answers zeros even when it has a name.
  if (entry.name[0] == '\0' || i >= kPaymentSlotCount) {
    std::memcpy(target, "00000000000000", 15);
    return;
  }
  // Target needs 15 bytes. Callers that build a list write their next piece over the NUL.
  FormatDigits(target, 15, "%014.14s", Block().totals.paymentAmounts[i]);
}

}  // namespace

// ---- single values

int32_t VendaBruta(char* buffer) {
  // LastError is cleared before the answer is built, so a communication failure found by the guard
  // can still set it. An amount text such as "1.234,56" becomes the digits 123456 and is then
  // widened to 18 places.
  LastError = 0;
  return AnswerAmountValue(buffer, kVendaBruta, Block().totals.grossSales);
}

// The last payment comes from the sale record, which holds a slot for the form's name and the
// amount as text. The name is looked up in the payment table, the amount goes through its decimal
// value, and both buffers are written before the guard decides the result.
int32_t UltimaFormaPagamento(char* name, char* amount) {
  LastError = 0;
  const SaleRecord& sale = Block().sale;
  char formName[24] = {};
  const int32_t index = PaymentNameIndex(sale.paymentMethodNameSlot);
  // A negative index means no form was found. The name then stays empty and answers as 16 blanks.
  if (index >= 0) TakeField(formName, sizeof formName, Parameters().paymentMethods.At(index).name);
  char nameAnswer[24];
  FormatText(nameAnswer, sizeof nameAnswer, "%-16.16s", formName);
  char digits[48];
  TakeDigits(digits, sizeof digits, sale.paymentAmount);
  char value[24];
  // Going through the value drops leading zeros before the 14-character cut. Otherwise a digit
  // text like 000000000000123456 would be cut to its first 14 digits, 00000000000012, and lose the
  // end of the amount.
  DecimalText(value, sizeof value, DigitValue(digits));
  char amountAnswer[24];
  FormatText(amountAnswer, sizeof amountAnswer, "%014.14s", value);
  CopyFixed(name, nameAnswer, 16);
  CopyFixed(amount, amountAnswer, 14);
  LogCall(false, "função:  ECF_UltimaFormaPagamento(\"%.16s\",\"%.14s\")", nameAnswer, amountAnswer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ECF_UltimaFormaPagamento()", true, kCounterFailure);
}

int32_t RetornaAcrescimoNF(char* buffer) {
  LastError = 0;
  // AnswerAmountValue removes the leading zeros of the stored text before the row's format limits
  // it to 14 characters, so the low digits survive in a long field.
  return AnswerAmountValue(buffer, kAcrescimoNF, Block().totals.nonFiscalSurcharges);
}

int32_t RetornaDescontoNF(char* buffer) {
  LastError = 0;
  return AnswerAmountValue(buffer, kDescontoNF, Block().totals.nonFiscalDiscounts);
}

int32_t RetornaCancelamentoNF(char* buffer) {
  LastError = 0;
  return AnswerAmountValue(buffer, kCancelamentoNF, Block().totals.nonFiscalCancellations);
}

int32_t RetornaTroco(char* buffer) {
  LastError = 0;
  return AnswerAmountValue(buffer, kTroco, Block().totals.change);
}

// Unlike the rows that go through AnswerCounter, this one clears LastError only once the records
// have proved valid. The buffer is filled before that check, so it is written on a failure as
// well.
int32_t RetornaCOO(char* buffer) {
  char digits[16];
  CounterDigits(digits, sizeof digits, kCooSlot);
  char answer[16];
  FormatText(answer, sizeof answer, "%06.6s", digits);
  CopyFixed(buffer, answer, 6);
  LogCall(false, "função:  ECF_RetornaCOO(\"%6.6s\")", answer);
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaCOO()", kCounterFailure);
  }
  LastError = 0;
  return FinishQuery(1);
}

// No LastError reset is needed here because AnswerCounter does it first. This counter keeps its
// full six characters, where the four counter queries below copy only the last four.
int32_t RetornaGNF(char* buffer) {
  return AnswerCounter(buffer, kGnf, kGnfSlot);
}
int32_t RetornaCRO(char* buffer) {
  return AnswerCounter(buffer, kCro, kCroSlot);
}
int32_t RetornaCRZ(char* buffer) {
  return AnswerCounter(buffer, kCrz, kCrzSlot);
}
int32_t RetornaCFCancelados(char* buffer) {
  return AnswerCounter(buffer, kCfCancelados, kCancelledReceiptsSlot);
}
int32_t RetornaCNFCancelados(char* buffer) {
  return AnswerCounter(buffer, kCnfCancelados, kCancelledNonFiscalSlot);
}

// RetornaRegistradoresNaoFiscais calls this too, with MuteCallLog set, so the log call passes true
// to stay silent there.
int32_t RetornaCRZRestante(char* buffer) {
  LastError = 0;
  char digits[16];
  CounterDigits(digits, sizeof digits, kCrzSlot);
  char answer[16];
  // LeadingNumber gives 0 for an empty slot, which answers the full limit, 3693. A counter equal
  // to the limit answers 0000.
  FormatText(answer, sizeof answer, "%04d", kReductionLimit - LeadingNumber(digits, 9));
  CopyFixed(buffer, answer, 4);
  LogCall(true, "função:  ECF_RetornaCRZRestante(\"%4.4s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ECF_RetornaCRZRestante()", true, kCounterFailure);
}

// ---- own shapes

int32_t COO(char* first, char* last) {
  // The first number comes from DocumentData after the last reduction is loaded, the last number
  // from the live counter. The load result is acted on only after both buffers are written.
  const bool loaded = LoadLastReduction() == 1;
  char digits[16];
  // The precision of 6 bounds the text, so the digit loop below cannot overrun firstDigits
  // although it has no length test of its own.
  FormatText(digits, sizeof digits, "%.6s", DocumentData.nextDocumentNumber);
  char firstDigits[16];
  size_t n = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') firstDigits[n++] = *c;
  }
  firstDigits[n] = '\0';
  char firstAnswer[16];
  FormatText(firstAnswer, sizeof firstAnswer, "%06.6s", firstDigits);
  CounterDigits(digits, sizeof digits, kCooSlot);
  char lastAnswer[16];
  FormatText(lastAnswer, sizeof lastAnswer, "%06.6s", digits);
  CopyFixed(first, firstAnswer, 6);
  CopyFixed(last, lastAnswer, 6);
  // No reduction means no usable first number. MissingReduction logs the prefix with a reason and
  // chooses LastError and the result, so neither is set here.
  if (!loaded) return MissingReduction("ERRO DE COMUNICAÇÃO - ECF_COO() - ");
  LogCall(false, "função:  ECF_COO(\"%6.6s\",\"%6.6s\")", firstAnswer, lastAnswer);
  LastError = 0;
  return FinishQuery(1);
}

// The buffer is input and output at once: it may arrive holding a request for numeric indices,
// which must be read before the buffer is emptied. The list takes the ICMS table first, then the
// ISS table.
int32_t LerAliquotasComIndice(char* buffer) {
  bool numeric = false;
  if (buffer != nullptr && buffer[0] != '\0') {
    // The comparison skips the first character, so whatever letter precedes "NDICE" is accepted.
    // The second comparison runs only after the first matched, which guarantees that buffer + 6 is
    // still inside the text.
    numeric = CompareNoCaseN(buffer + 1, "NDICE", 5) == 0 && CompareNoCaseN(buffer + 6, " NUM", 4) == 0;
  }
  if (buffer != nullptr) buffer[0] = '\0';
  LastError = 0;
  char answer[kRatesWithIndexMaxLength + 64];
  size_t n = 0;
  int items = 0;
  const ParameterBlock& parameters = Parameters();
  const TaxRateTable* tables[2] = {&parameters.icmsRates, &parameters.issRates};
  for (const TaxRateTable* table : tables) {
    // Empty entries are skipped rather than ending the walk, so a gap in the table does not hide
    // the rates behind it.
    for (int i = 0; i < 31; ++i) {
      char entry[16];
      FormatText(entry, sizeof entry, "%.10s", table->At(i, ModelLetter()));
      if (entry[0] == '\0') continue;
      const char* rate = entry;
      int32_t index = i + 1;
      // An entry may carry its own two-digit index before the letter: "05T1800" gives index 5 and
      // rate "T1800". Without one, the place in the table plus one is the index. Testing entry[1]
      // first keeps the look at entry[2] from passing the NUL.
      if (entry[1] != '\0' && (entry[2] == 'T' || entry[2] == 'S')) {
        index = LeadingNumber(entry, 2);
        rate = entry + 2;
      }
      // An index of 0 or above 31 drops the entry, which also keeps the index within two digits
      // and the letter form below within 'A' to 'Z' and 'a' to 'e'.
      if (index == 0 || index > 31) continue;
      char digits[16];
      size_t d = 0;
      for (const char* c = rate + 1; *c != '\0' && d + 1 < sizeof digits; ++c) {
        if (*c >= '0' && *c <= '9') digits[d++] = *c;
      }
      digits[d] = '\0';
      char item[16];
      // For index 5 and rate "T1800" the numeric form is "T051800" and the letter form "TE1800".
      if (numeric) {
        FormatText(item, sizeof item, "%c%02d%04.4s", static_cast<int32_t>(rate[0]), index, digits);
      } else {
        // 1 to 26 map to 'A' to 'Z' (1 + 64 = 65). From 27 on the offset is 70, which jumps over
        // the characters between the two alphabets: 27 + 70 = 97, 'a'.
        const int32_t letter = index <= 26 ? index + 64 : index + 70;
        FormatText(item, sizeof item, "%c%c%04.4s", static_cast<int32_t>(rate[0]), letter, digits);
      }
      const size_t length = std::strlen(item);
      // The 2 reserves room for a comma and the NUL. An item that does not fit is left out whole,
      // not cut.
      if (n + length + 2 >= sizeof answer) continue;
      if (items > 0) answer[n++] = ',';
      std::memcpy(answer + n, item, length);
      n += length;
      ++items;
    }
  }
  for (int k = items; k < 30; ++k) {
    const char* filler = numeric ? "      ," : "       ,";
    const size_t length = std::strlen(filler);
    std::memcpy(answer + n, filler, length);
    n += length;
  }
  answer[n] = '\0';
  // Copied directly and not through CopyList, because here the NUL depends on the setting while
  // CopyList adds one regardless.
  if (buffer != nullptr) {
    std::memcpy(buffer, answer, n);
    if (g_nulTerminateOutputs != 0) buffer[n] = '\0';
  }
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_LerAliquotasComIndice()", kCounterFailure);
  }
  LogCall(false, "função:  ECF_LerAliquotasComIndice(%s\"%.300s\")", numeric ? "\"INDICE NUMERICO\" = " : "",
          answer);
  return FinishQuery(1);
}

// The answer is twelve hexadecimal digits, each built from bits worth 8, 4, 2 and 1. It finishes
// with 1 even when the device is absent or does not answer; that outcome shows only in the second
// digit.
int32_t PalavraStatus(char* buffer) {
  // The dot-matrix poll reads the drawer at its next round.
  StatusRefreshRequested = 1;
  const bool drawerOpen = frame_device::StatusFlag(2) != 0;
  if (drawerOpen && CurrentFrameServices().resetDrawerRetryState != nullptr) {
    CurrentFrameServices().resetDrawerRetryState();
  }
  // Only the first six digits are computed. The other six stay zero, and PalavraStatusBinario
  // relies on no more than the first six.
  int digits[12] = {};
  // With the drawer open and flag 4 set the digit is 8 + 1 = 9. These flags are read before the
  // status refresh below, so they show the state held until then.
  digits[0] = (drawerOpen ? 8 : 0) | (frame_device::StatusFlag(5) != 0 ? 4 : 0) |
              (frame_device::StatusFlag(6) != 0 ? 2 : 0) | (frame_device::StatusFlag(4) != 0 ? 1 : 0);
  DeviceFacade* device = frame_device::Device();
  // The refresh comes before the day state, the document kind and the remaining flags are read, so
  // those follow the poll. Moving it down would answer them from older data.
  const bool answered = device != nullptr && device->RefreshStatus();
  const uint16_t dayState = frame_device::DayState();
  const uint16_t kind = frame_device::OpenDocumentKind();
  const bool matrix = IsMatrixPrinter();
  digits[1] = (answered ? 8 : 0) | (dayState == 2 ? 2 : 0) | (frame_device::StatusFlag(3) != 0 ? 1 : 0);
  // No capability record tells of a cheque mechanism or a paper cutter; the dot-matrix
  // printers have the cheque mechanism.
  digits[2] = (dayState != 3 ? 8 : 0) | (matrix ? 4 : 0) | ((DocumentOptions & 1) != 0 ? 1 : 0);
  // The bit worth 2 is constant and the two kinds exclude each other, so this digit is A for kind
  // 8, 6 for kind 2 and 2 for the rest.
  digits[3] = (kind == 8 ? 8 : 0) | (kind == 2 ? 4 : 0) | 2;
  digits[4] = (dayState == 3 ? 8 : 0) | (dayState == 4 ? 4 : 0);
  const bool dayFlag = frame_device::StatusFlag(1) != 0;
  // A clear flag 1 sets both upper bits. With day state 1 and flag 4 clear that makes 12 + 2 = 14,
  // the digit E.
  digits[5] = (!dayFlag ? 12 : 0) | (dayState == 1 ? 2 : 0) | (frame_device::StatusFlag(4) != 0 ? 1 : 0);
  // Upper case matters: the decoder in PalavraStatusBinario takes letters from 'A' only.
  static const char kHex[] = "0123456789ABCDEF";
  char answer[13];
  for (int i = 0; i < 12; ++i) answer[i] = kHex[digits[i] & 15];
  answer[12] = '\0';
  CopyFixed(buffer, answer, 12);
  LogCall(true, "função:  ECF_PalavraStatus(\"%.12s\")", answer);
  return FinishQuery(1);
}

// Obtains the hexadecimal word from PalavraStatus and spells its first six digits as bits. The
// inner call also polls the device and runs its own FinishQuery, but its call line is muted.
int32_t PalavraStatusBinario(char* buffer) {
  char word[16] = {};
  const uint8_t savedNul = g_nulTerminateOutputs;
  // The NUL is forced for the inner call only, and the caller's setting must be back before
  // CopyFixed writes the outer answer.
  g_nulTerminateOutputs = 1;
  MuteCallLog = 1;
  PalavraStatus(word);
  MuteCallLog = 0;
  g_nulTerminateOutputs = savedNul;
  char answer[51];
  // 24 places come from the word; the other 26 of the 50 keep this '0'.
  std::memset(answer, '0', 50);
  answer[50] = '\0';
  auto value = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
  for (int b = 0; b < 3; ++b) {
    // Two digits make one byte: "82" is 8 * 16 + 2 = 130, written "10000010" because the mask
    // starts at 128 and the highest bit comes first.
    const int byte = value(word[2 * b]) * 16 + value(word[2 * b + 1]);
    for (int bit = 0; bit < 8; ++bit) answer[8 * b + bit] = (byte & (128 >> bit)) != 0 ? '1' : '0';
  }
  CopyFixed(buffer, answer, 50);
  LogCall(false, "função:  ECF_PalavraStatusBinario(\"%.50s\")", answer);
  return FinishQuery(1);
}

// Tells whether LastError is set without clearing it. Any nonzero code answers nines, but only a
// positive one finishes with -27: a LastError of -34 gives "9999" and FinishQuery(1).
int32_t RetornaErroExtendido(char* buffer) {
  const int32_t error = LastError;
  if (buffer != nullptr) {
    if (error != 0) {
      std::memcpy(buffer, "9999", 4);
    } else {
      // Without an error the buffer gets four NUL bytes. CopyFixed would have filled an empty
      // answer with blanks, so it is not interchangeable here.
      std::memset(buffer, 0, 4);
    }
    if (g_nulTerminateOutputs != 0) buffer[4] = '\0';
  }
  LogCall(false, "função:  ECF_RetornaErroExtendido(\"%.4s\") - retorna noves se erro ou vazio",
          error != 0 ? "9999" : "");
  return FinishQuery(error > 0 ? kCounterFailure : 1);
}

// One routine serves both list lengths, and the count also picks the name used in the log. Twenty
// forms take 20 * 14 + 19 = 299 characters. The local array is sized for that list, so a larger
// count needs a larger array.
int32_t RetornaTotalPagamentos(char* buffer, int32_t count) {
  char answer[kPaymentTotals20Length + 8];
  size_t n = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) answer[n++] = ',';
    PaymentTotal(i, answer + n);
    // Moves to the NUL that PaymentTotal left, where the next comma or the final NUL is written.
    n += 14;
  }
  answer[n] = '\0';
  CopyList(buffer, answer);
  const char* name = count == 20 ? "ECF_Retorna20TotalPagamentos" : "ECF_RetornaTotalPagamentos";
  if (frame_device::RecordsValidWord() == 0) {
    LogFormattedLine("ERRO DE COMUNICAÇÃO - %s()", name);
    LastError = kCodePortError;
    return FinishQuery(kCounterFailure);
  }
  LogCall(false, "função:  %s(\"%.512s\")", name, answer);
  return FinishQuery(1);
}

// The keyword in the buffer selects 30 fields instead of 16, so it must be tested before the
// answer overwrites it.
int32_t RetornaCNFNV(char* buffer) {
  const bool extended = BeginsWithComplete(buffer);
  LastError = 0;
  const int count = extended ? 30 : 16;
  const int length = extended ? kCnfnvExtendedLength : kCnfnvLength;
  char answer[kCnfnvExtendedLength + 2];
  BuildCnfnv(answer, count);
  if (buffer != nullptr) {
    // One character beyond the list is copied as well: the trailing '0' stays when NULs are off
    // and is replaced when they are on. The caller's buffer therefore needs 570 or 304 bytes
    // either way.
    std::memcpy(buffer, answer, length + 1);
    if (g_nulTerminateOutputs != 0) buffer[length] = '\0';
  }
  // The local text is terminated only after the copy, for the log lines. Doing it earlier would
  // put a NUL in the caller's buffer even with the setting off.
  answer[length] = '\0';
  // The non-fiscal queries test the on-line word, the same value that bounds BuildCnfnv's walk: at
  // zero the list holds nothing but zeros.
  if (frame_device::OnLineWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaCNFNV()", kCounterFailure);
  }
  if (extended) {
    LogCall(true, "função:  ECF_RetornaCNFNV(\"COMPLETO\" = \"%.900s\")", answer);
  } else {
    LogCall(true, "função:  ECF_RetornaCNFNV(\"%.600s\")", answer);
  }
  return FinishQuery(1);
}

// Up to two digits of the index name a legend, which is turned into a table slot whose amount is
// answered. A null index or a refused number ends before the buffer is touched; an unprogrammed
// one still writes zeros.
int32_t RetornaValorComprovanteNaoFiscal(const char* index, char* buffer) {
  LastError = 0;
  if (index == nullptr) {
    LogTextLine("ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL - ECF_RetornaValorComprovanteNaoFiscal()");
    LastError = -70;
    return FinishQuery(kApiRefused);
  }
  const int32_t n = LeadingNumber(index, 2);
  int32_t slot = FindCnfSlot(n);
  // This special result is tested first, so that it is not taken for an ordinary negative slot,
  // meaning a legend that is not programmed.
  if (slot == kLegendInvalidNumber) {
    LogTextLine("ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)");
    LastError = -102;
    return FinishQuery(kApiRefused);
  }
  // Numbers 1 and 2 fall back to legends 29 and 30 when nothing is programmed under them, matching
  // the first two fields of the 16-field list.
  if (slot < 0 && (n == 1 || n == 2)) slot = FindCnfSlot(n == 1 ? 29 : 30);
  char answer[24] = "00000000000000";
  // A slot outside the amounts leaves the fourteen zeros in place.
  if (slot >= 0 && slot < kNonFiscalAmountCount) {
    FormatDigits(answer, sizeof answer, "%014.14s", Block().totals.nonFiscalAmounts[slot]);
  }
  CopyFixed(buffer, answer, 14);
  if (slot < 0) {
    LastError = -34;
    LogFormattedLine(
        "ERRO:  ECF_RetornaValorComprovanteNaoFiscal(\"%.2s\")  CODIGO 34  =  TOTALIZADOR NÃO FISCAL NÃO "
        "PROGRAMADO",
        index);
    // With a zero on-line word the missing totaliser proves nothing, so control goes on to the
    // communication failure, which replaces the -34 in LastError.
    if (frame_device::OnLineWord() != 0) return FinishQuery(-25);
  }
  if (frame_device::OnLineWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaValorComprovanteNaoFiscal()");
  }
  LogCall(false, "função:  ECF_RetornaValorComprovanteNaoFiscal(\"%.2s\",\"%.14s\")", index, answer);
  return FinishQuery(1);
}

// Finds a totaliser by name and answers its legend number in two digits. A leading '+' or '-'
// narrows the search to one direction; without a sign the first name that matches is taken.
int32_t RetornaIndiceComprovanteNaoFiscal(const char* name, char* buffer) {
  LastError = 0;
  if (name == nullptr) {
    LogTextLine("ERRO: CODIGO 70 =  LEGENDA NÃO PODE SER NULL - ECF_RetornaIndiceComprovanteNaoFiscal()");
    LastError = -70;
    return FinishQuery(kApiRefused);
  }
  const uint16_t count = TotalizerCount();
  const char* rest = name;
  char sign = 0;
  if (*rest == '+' || *rest == '-') sign = *rest++;
  char wanted[24];
  // The wanted name is cut to 15 characters and its trailing blanks are removed, as is done to
  // each table name below, so padding does not affect the comparison.
  FormatText(wanted, sizeof wanted, "%-15.15s", rest);
  TrimTrailing(wanted);
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  int taken = -1;
  int remembered = -1;
  for (int slot = 0; slot < count; ++slot) {
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    if (!SlotListed(entry)) continue;
    if (sign == '-' && entry.sign != '-') continue;
    // With '+' only entries marked '-' are refused. An entry whose sign is neither passes and is
    // judged again once the names match.
    if (sign != 0 && sign != '-' && entry.sign == '-') continue;
    char entryName[32];
    TotalizerName(slot, entryName, sizeof entryName);
    TrimTrailing(entryName);
    if (!EqualNoCase(entryName, wanted)) continue;
    if (sign == 0 || entry.sign == sign) {
      taken = slot;
      break;
    }
    // The name matches but the sign is not exactly the wanted one. The search goes on for an exact
    // match, and this slot serves only if none turns up; a later such slot replaces an earlier
    // one.
    remembered = slot;
  }
  if (taken < 0) taken = remembered;
  int32_t number = 0;
  if (taken >= 0) {
    // The position counts from 0 and the answer from 1, so position 4 answers "05". A negative
    // position is treated as not programmed, and one past 29 leaves the number at 0.
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, taken, kNonFiscalSlots);
    if (p < 0) {
      taken = -1;
    } else if (p + 1 <= 30) {
      number = p + 1;
    }
  }
  char answer[8];
  FormatText(answer, sizeof answer, "%02d", number);
  CopyFixed(buffer, answer, 2);
  if (taken < 0) {
    LastError = -34;
    LogFormattedLine(
        "ERRO: CODIGO 34 = TOTALIZADOR NÃO FISCAL NÃO PROG- ECF_RetornaIndiceComprovanteNaoFiscal(\"%.20s\")",
        name);
    if (frame_device::OnLineWord() != 0) return FinishQuery(-25);
  }
  if (frame_device::OnLineWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaIndiceComprovanteNaoFiscal()",
                                kCounterFailure);
  }
  LogCall(false, "função:  ECF_RetornaIndiceComprovanteNaoFiscal(\"%.19s\",\"%.2s\")", name, answer);
  return FinishQuery(1);
}

// Joins document numbers, counters, payment totals, the non-fiscal list and adjustment totals into
// one text. Two of the parts come from other queries of this file, called with their log lines
// muted.
int32_t RetornaRegistradoresNaoFiscais(char* buffer) {
  const bool extended = BeginsWithComplete(buffer);
  if (buffer != nullptr) buffer[0] = '\0';
  const DeviceSnapshot& block = Block();
  char answer[kNonFiscalRegistersExtendedLength + 64];
  size_t n = 0;
  // A piece that does not fit is left out whole, and the text stays terminated after every call.
  auto append = [&](const char* text) {
    const size_t length = std::strlen(text);
    if (n + length < sizeof answer) {
      std::memcpy(answer + n, text, length);
      n += length;
    }
    answer[n] = '\0';
  };
  char piece[64];
  char digits[48];
  FormatDigits(piece, sizeof piece, "%06.6s,", DocumentData.firstDocumentNumber);
  append(piece);
  FormatDigits(piece, sizeof piece, "%06.6s,", DocumentData.lastDocumentNumber);
  append(piece);
  CounterDigits(digits, sizeof digits, kGnfSlot);
  FormatText(piece, sizeof piece, "%06.6s,", digits);
  append(piece);
  CounterDigits(digits, sizeof digits, kCancelledReceiptsSlot);
  FormatText(piece, sizeof piece, "%04.4s,", digits);
  append(piece);
  CounterDigits(digits, sizeof digits, kCancelledNonFiscalSlot);
  FormatText(piece, sizeof piece, "%04.4s,", digits);
  append(piece);
  append("0000,0000,");
  CounterDigits(digits, sizeof digits, kCroSlot);
  FormatText(piece, sizeof piece, "%04.4s,", digits);
  append(piece);
  CounterDigits(digits, sizeof digits, kCrzSlot);
  FormatText(piece, sizeof piece, "%04.4s,", digits);
  append(piece);

  const uint8_t savedNul = g_nulTerminateOutputs;
  char remaining[16] = {};
  MuteCallLog = 1;
  RetornaCRZRestante(remaining);
  MuteCallLog = 0;
  // The inner query writes a NUL only under the setting, so the text is terminated here before it
  // is appended.
  remaining[4] = '\0';
  append(remaining);
  append(",");
  const int forms = extended ? 20 : 16;
  // The payment totals run together without commas: 16 * 14 = 224 characters, or 20 * 14 = 280 in
  // the long form.
  for (int i = 0; i < forms; ++i) {
    PaymentTotal(i, piece);
    append(piece);
  }
  append(",");
  FormatDigits(piece, sizeof piece, "%014.14s,", block.totals.change);
  append(piece);

  char cnfnv[kCnfnvExtendedLength + 16];
  // The array passes the request in and takes the answer back. The 9 bytes include the NUL, and
  // the blanks ask for the short list without leaving the array uninitialised.
  std::memcpy(cnfnv, extended ? "COMPLETO" : "        ", 9);
  MuteCallLog = 1;
  RetornaCNFNV(cnfnv);
  MuteCallLog = 0;
  g_nulTerminateOutputs = savedNul;
  const int fields = extended ? 30 : 16;
  // Steps over 19 places but takes 18, which drops the commas: the fields run together as 288 or
  // 540 characters. The NUL in piece ends each one.
  for (int k = 0; k < fields; ++k) {
    std::memcpy(piece, cnfnv + 19 * k, kCnfnvField);
    piece[kCnfnvField] = '\0';
    append(piece);
  }
  append(",");
  FormatDigits(piece, sizeof piece, "%014.14s,", block.totals.nonFiscalDiscounts);
  append(piece);
  FormatDigits(piece, sizeof piece, "%014.14s,", block.totals.nonFiscalSurcharges);
  append(piece);
  FormatDigits(piece, sizeof piece, "%014.14s,", block.totals.nonFiscalCancellations);
  append(piece);
  for (int k = 0; k < 16; ++k) append("000000000000000000");
  append(",0000,0000,0000000000,0000000000");
  CopyList(buffer, answer);
  // Cleared only now, because the inner queries may have left a communication code. The check that
  // follows decides LastError for the whole answer.
  LastError = 0;
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaRegistradoresNaoFiscais()",
                                kCounterFailure);
  }
  if (extended) {
    LogCall(false, "função:  ECF_RetornaRegistradoresNaoFiscais(\"COMPLETO\" = \" %.1400s\")", answer);
  } else {
    LogCall(false, "função:  ECF_RetornaRegistradoresNaoFiscais(\"%.950s\")", answer);
  }
  return FinishQuery(1);
}

// Begins with the grand total of the last reduction, then answers the live totals. The result of
// that first query is kept and becomes the result of this one when the records are valid.
int32_t RetornaRegistradoresFiscais(char* buffer) {
  const bool extended = BeginsWithComplete(buffer);
  if (buffer != nullptr) buffer[0] = '\0';
  const uint8_t savedNul = g_nulTerminateOutputs;
  char grandTotal[24] = {};
  MuteCallLog = 1;
  const int32_t r = GrandeTotalUltimaReducaoMFD(grandTotal);
  MuteCallLog = 0;
  g_nulTerminateOutputs = savedNul;
  // Terminates the 18 characters here, since the inner query adds a NUL only under the setting.
  grandTotal[18] = '\0';

  const DeviceSnapshot& block = Block();
  const TotalsRecord& totals = block.totals;
  RateTotalSlots slots;
  // The false selects the live-table walk. Positions without a rate come back filled with zeros,
  // so all of them can be appended without a test.
  PlaceRateTotals(Parameters(), totals, ModelLetter(), TaxIndexesAreUnique(1), false, &slots);
  char answer[kFiscalRegistersExtendedLength + 64];
  size_t n = 0;
  auto append = [&](const char* text) {
    const size_t length = std::strlen(text);
    if (n + length < sizeof answer) {
      std::memcpy(answer + n, text, length);
      n += length;
    }
    answer[n] = '\0';
  };
  char piece[64];
  append(grandTotal);
  append(",");
  FormatDigits(piece, sizeof piece, "%014.14s,", totals.icmsTotalizers[1]);
  append(piece);
  FormatDigits(piece, sizeof piece, "%014.14s,", totals.icmsTotalizers[2]);
  append(piece);
  // Each value is the first of three neighbouring totalisers that are added up: 9 gives 9 + 10 +
  // 11, 6 gives 6 + 7 + 8 and 3 gives 3 + 4 + 5. The order of the array is the order in the
  // answer.
  const int kGroups[3] = {9, 6, 3};  // I, N, F
  for (int first : kGroups) {
    SumOfThree(piece, totals.icmsTotalizers[first], totals.icmsTotalizers[first + 1],
               totals.icmsTotalizers[first + 2]);
    append(piece);
    append(",");
  }
  for (int i = 0; i < 16; ++i) append(slots.values[i]);
  append(",00000000000000");
  if (extended) {
    append(",");
    FormatDigits(piece, sizeof piece, "%014.14s,", totals.issTotalizers[1]);
    append(piece);
    FormatDigits(piece, sizeof piece, "%014.14s,", totals.issTotalizers[2]);
    append(piece);
    for (int first : kGroups) {
      SumOfThree(piece, totals.issTotalizers[first], totals.issTotalizers[first + 1],
                 totals.issTotalizers[first + 2]);
      append(piece);
      append(",");
    }
    // The long form continues the rate totals where the first 16 stopped, after the ISS figures,
    // and then adds the code of all 30 positions.
    for (int i = 16; i < 30; ++i) append(slots.values[i]);
    append(",");
    for (int i = 0; i < 30; ++i) append(slots.codes[i]);
    // Each code brings its own comma, so the one after the last code is taken off again.
    if (n > 0 && answer[n - 1] == ',') answer[--n] = '\0';
  }
  CopyList(buffer, answer);
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_RetornaRegistradoresFiscais()", kCounterFailure);
  }
  LogCall(false, "função:  ECF_RetornaRegistradoresFiscais(%s\"%.1100s\")", extended ? "\"COMPLETO\" = " : "",
          answer);
  return FinishQuery(r);
}

// Bit 0 of the flag chooses 03 or 02 for the quantity; the price is the constant 03. No records
// guard runs, so without a device the zeroed records answer 02 and 03 with result 1.
int32_t CasasDecimaisProgramada(char* quantity, char* price) {
  LastError = 0;
  const char* first = (Parameters().extraDecimalFlag & 1) != 0 ? "03" : "02";
  CopyFixed(quantity, first, 2);
  CopyFixed(price, "03", 2);
  LogCall(false, "função:  ECF_CasasDecimaisProgramada(\"%.2s\",\"%.2s\")", first, "03");
  return FinishQuery(1);
}

// ---- not offered

int32_t RetornaCLX(char* buffer) {
  // NotOffered writes the buffer, the log line and LastError itself and returns its code without
  // FinishQuery, so nothing may be added after it here.
  return NotOffered(buffer, "função:  ECF_RetornaCLX(...) inválida no ECF");
}

int32_t RetornaTempoImprimindo(char* buffer) {
  return NotOffered(buffer, "função:  ECF_RetornaTempoImprimindo() inválida no ECF");
}

int32_t RetornaTempoLigado(char* buffer) {
  return NotOffered(buffer, "função:  ECF_RetornaTempoLigado() inválida no ECF");
}

// The unnamed argument is left untouched, unlike the three queries above, which put "0000" in
// their buffer. The code is returned directly, without FinishQuery.
int32_t RetornaCNFV(char*) {
  LogTextLine("função:  ECF_RetornaCNFV(...) inválida no ECF");
  LastError = kNotOffered;
  return kApiNotOffered;
}
