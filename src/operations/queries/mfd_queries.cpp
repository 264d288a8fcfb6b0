// Information queries of the MFD command set, from the device's cached records and the snapshot
// of the last Z.
#include "operations/queries/mfd_queries.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/queries/information_queries.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

using namespace query_answers;

namespace {

// ReducoesRestantesMFD subtracts the reduction counter from this number to get the reductions
// left.
constexpr int kReductionLimit = 3693;
// Shared by the non-fiscal totalisers and the management reports: both lists have 30 positions,
// and the list lengths below are computed from it.
constexpr int kSlots = 30;

// The rows of this kind hold the format, the answer's width, two flags, the log line and the text
// for a communication failure. The precision in the log line matches the width, so the two must be
// changed together.
const SingleValue kCnpj = {"%-20.20s",
                           20,
                           false,
                           false,
                           "função:  ECF_CNPJMFD(\"%.20s\")",
                           "ERRO DE COMUNICAÇÃO - ignorar retorno do CNPJ."};
const SingleValue kIe = {"%-20.20s",
                         20,
                         false,
                         false,
                         "função:  ECF_InscricaoEstadualMFD(\"%.20s\")",
                         "ERRO DE COMUNICAÇÃO - ignorar Inscrição Estadual retornada."};
const SingleValue kIm = {"%-20.20s",
                         20,
                         false,
                         false,
                         "função:  ECF_InscricaoMunicipalMFD(\"%.20s\")",
                         "ERRO DE COMUNICAÇÃO - ignorar Inscrição Municipal retornada."};
const SingleValue kDetailTape = {"%06.6s",
                                 6,
                                 false,
                                 false,
                                 "função:  ECF_ContadorFitaDetalheMFD(\"%.6s\")",
                                 "ERRO DE COMUNICAÇÃO - ignorar contador de Fita Detalhe."};
const SingleValue kReports = {"%06.6s",
                              6,
                              false,
                              false,
                              "função:  ECF_ContadorRelatoriosGerenciaisMFD(\"%.6s\")",
                              "ERRO DE COMUNICAÇÃO - ignorar retorno do contador de Relatório Gerencial."};
// The rows with a width of 4 format the counter to six characters first and set the first flag,
// unlike the six-character counters above.
const SingleValue kCredit = {"%06s",
                             4,
                             true,
                             false,
                             "função:  ECF_ContadorComprovantesCreditoMFD(\"%.4s\")",
                             "ERRO DE COMUNICAÇÃO - ignorar o retorno do número de CCD emitidos."};
const SingleValue kNotIssued = {
    "%06s",
    4,
    true,
    false,
    "função:  ECF_ComprovantesNaoFiscaisNaoEmitidosMFD(\"%.4s\")",
    "ERRO DE COMUNICAÇÃO - ignorar retorno do número de comprovantes não fiscais não emitidos."};
const SingleValue kCancelledNonFiscal = {"%06.6s",
                                         4,
                                         true,
                                         false,
                                         "função:  ECF_ContadorOperacoesNaoFiscaisCanceladasMFD(\"%.4s\")",
                                         "ERRO DE COMUNICAÇÃO - - ignorar contador não fiscal cancelado."};

// "%0W.Ws" of the digits of a text field.
template <size_t N>
void FormatDigits(char* target, size_t size, const char* format, const char (&field)[N]) {
  char digits[48];
  TakeDigits(digits, sizeof digits, field);
  FormatText(target, size, format, digits);
}

// The last four of "%06.6s" of a counter text.
void LastFourOf(const char* counter, char* target) {
  char formatted[16];
  FormatText(formatted, sizeof formatted, "%06.6s", counter);
  std::memcpy(target, LastOf(formatted, 4), 5);
}

// A counter slot of a counter record (the device's or the snapshot's), NUL-terminated.
void CounterText(const CountersRecord& counters, int32_t slot, char* target) {
  RecordsHold records;
  const char* counter = counters.Slot(slot);
  if (counter == nullptr) {
    target[0] = '\0';
    return;
  }
  std::memcpy(target, counter, kCounterSlotSize);
  target[kCounterSlotSize - 1] = '\0';
}

// Gives the counter as a number, for the subtraction and the comparison that the text form does
// not allow.
uint64_t CounterValue(const CountersRecord& counters, int32_t slot) {
  char text[kCounterSlotSize];
  CounterText(counters, slot, text);
  return DigitValue(text);
}

// A line formatted with the standard printf rules (hexadecimal numbers), written as a text.
void LogPlain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPlain(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // A line longer than 1023 characters is cut, and the NUL is written within the array.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  LogTextLine(line);
}

// The totaliser name converted for the MFD lists: 13 characters for a tagged one, else 15.
bool TaggedTotalizer(int slot) {
  const int32_t index = CnfLegendIndex(kLegendSourcePrinter, slot, kSlots);
  return index >= 0 && index < kSlots;
}

// Builds a record in a fixed array. After an Add, text[n] is the NUL and n stays below size.
// Creating an Appender writes nothing, so the owner of the array puts the first NUL in itself.
struct Appender {
  char* text;
  size_t size;
  size_t n = 0;
  void Add(const char* piece) {
    const size_t length = std::strlen(piece);
    // A piece that does not fit together with its NUL is left out whole, never cut. A later,
    // shorter piece could still be added, so the array must be sized for the complete record.
    if (n + length < size) {
      std::memcpy(text + n, piece, length);
      n += length;
    }
    text[n] = '\0';
  }
  template <size_t N>
  void Digits(const char* format, const char (&field)[N]) {
    char piece[48];
    FormatDigits(piece, sizeof piece, format, field);
    Add(piece);
  }
  // For records that end in a list whose items bring their own comma. A text ending otherwise is
  // left as it is.
  void DropTrailingComma() {
    if (n > 0 && text[n - 1] == ',') text[--n] = '\0';
  }
};

// The six group sums of a totals record: I, N, F, IS, NS, FS, each with its comma.
void AddGroupSums(Appender* out, const TotalsRecord& totals) {
  const int kGroups[3] = {9, 6, 3};
  char sum[16];
  for (int first : kGroups) {
    SumOfThree(sum, totals.icmsTotalizers[first], totals.icmsTotalizers[first + 1],
               totals.icmsTotalizers[first + 2]);
    out->Add(sum);
    out->Add(",");
  }
  for (int first : kGroups) {
    SumOfThree(sum, totals.issTotalizers[first], totals.issTotalizers[first + 1],
               totals.issTotalizers[first + 2]);
    out->Add(sum);
    out->Add(",");
  }
}

}  // namespace

// ---- single values

int32_t CNPJMFD(char* buffer) {
  LastError = 0;
  // Larger than the 20 characters of the answer, so TakeField has room for the text and its NUL
  // before the row's format pads or cuts it.
  char field[24];
  TakeField(field, sizeof field, Parameters().userCnpj);
  return AnswerSingle(buffer, kCnpj, field);
}

int32_t InscricaoEstadualMFD(char* buffer) {
  LastError = 0;
  char field[24];
  TakeField(field, sizeof field, Parameters().userIe);
  return AnswerSingle(buffer, kIe, field);
}

int32_t InscricaoMunicipalMFD(char* buffer) {
  LastError = 0;
  char field[24];
  TakeField(field, sizeof field, Parameters().userIm);
  return AnswerSingle(buffer, kIm, field);
}

int32_t ContadorCupomFiscalMFD(char* buffer) {
  LastError = 0;
  char field[kCounterSlotSize + 1];
  TakeCounter(field, sizeof field, kCcfSlot);
  char answer[16];
  FormatText(answer, sizeof answer, "%06.6s", field);
  // The answer is handed over before the records are checked, so the caller's buffer is filled on
  // failure too and the return value must be looked at.
  CopyFixed(buffer, answer, 6);
  if (frame_device::RecordsValidWord() == 0)
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar o retorno CF");
  LogCall(false, "função:  ECF_ContadorCupomFiscalMFD(\"%.6s\")", answer);
  return FinishQuery(1);
}

int32_t ContadorFitaDetalheMFD(char* buffer) {
  return AnswerCounter(buffer, kDetailTape, kDetailTapeSlot);
}

int32_t ContadorRelatoriosGerenciaisMFD(char* buffer) {
  return AnswerCounter(buffer, kReports, kManagementReportsSlot);
}

int32_t ContadorComprovantesCreditoMFD(char* buffer) {
  return AnswerCounter(buffer, kCredit, kCdcSlot);
}

int32_t ComprovantesNaoFiscaisNaoEmitidosMFD(char* buffer) {
  return AnswerCounter(buffer, kNotIssued, kVouchersNotIssuedSlot);
}

int32_t ContadorOperacoesNaoFiscaisCanceladasMFD(char* buffer) {
  return AnswerCounter(buffer, kCancelledNonFiscal, kCancelledNonFiscalSlot);
}

int32_t ReducoesRestantesMFD(char* buffer) {
  LastError = 0;
  // The counter is needed as a number here: with 693 reductions made, 3693 - 693 leaves 3000.
  const int32_t crz = static_cast<int32_t>(CounterValue(Block().counters, kCrzSlot));
  return AnswerNumber(buffer, kReductionLimit - crz, "função:  ECF_ReducoesRestantesMFD(\"%.4s\")",
                      "ERRO DE COMUNICAÇÃO - ignorar retorno das reduções restantes.");
}

int32_t DataHoraUltimoDocumentoMFD(char* buffer) {
  LastError = 0;
  char date[12];
  char time[10];
  TakeField(date, sizeof date, Area().lastDocumentDate);
  TakeField(time, sizeof time, Area().lastDocumentTime);
  char answer[16];
  // The date alone decides: when it is empty the time is not used either, and the answer is twelve
  // zeros. The 13 bytes copied include the NUL.
  if (date[0] == '\0') {
    std::memcpy(answer, "000000000000", 13);
  } else {
    PickCharacters(answer, date, sizeof date, kDatePositions, 6);
    // The time's six characters go right behind the date's six, without a separator.
    PickCharacters(answer + 6, time, sizeof time, kTimePositions, 6);
  }
  CopyFixed(buffer, answer, 12);
  LogCall(false, "função:  ECF_DataHoraUltimoDocumentoMFD(\"%.12s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - sem data e hora do último documento.");
}

int32_t VersaoFirmwareMFD(char* buffer) {
  LastError = 0;
  char text[sizeof(IdentificationRecord::firmwareVersion) + 1];
  TakeField(text, sizeof text, Block().identification.firmwareVersion);
  char answer[8];
  int width = 6;
  // A longer version gives three pairs of characters, with the position between two pairs skipped,
  // for six in all. A version of up to three characters is copied as it is, padded with blanks to
  // three, and width follows the form chosen.
  if (std::strlen(text) > 3) {
    static const int kPositions[6] = {1, 2, 4, 5, 7, 8};
    PickCharacters(answer, text, sizeof text, kPositions, 6);
  } else {
    width = 3;
    FormatText(answer, sizeof answer, "%-3.3s", text);
  }
  CopyFixed(buffer, answer, width);
  LogCall(true, "função:  ECF_VersaoFirmwareMFD(\"%.6s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO.");
}

int32_t MarcaModeloTipoImpressoraMFD(char* maker, char* model, char* type) {
  LastError = 0;
  const IdentificationRecord& id = Block().identification;
  // One scratch field serves the three texts in turn, so a text has to be formatted into its own
  // answer before the next TakeField overwrites it.
  char field[32];
  char makerAnswer[24];
  char modelAnswer[24];
  char typeAnswer[16];
  TakeField(field, sizeof field, id.brand);
  FormatText(makerAnswer, sizeof makerAnswer, "%-15.15s", field);
  TakeField(field, sizeof field, id.modelName);
  FormatText(modelAnswer, sizeof modelAnswer, "%-20.20s", field);
  TakeField(field, sizeof field, id.printerType);
  FormatText(typeAnswer, sizeof typeAnswer, "%-7.7s", field);
  CopyFixed(maker, makerAnswer, 15);
  CopyFixed(model, modelAnswer, 20);
  CopyFixed(type, typeAnswer, 7);
  LogCall(false, "função:  ECF_MarcaModeloTipoImpressoraMFD(\"%.15s\",\"%.20s\",\"%.7s\")", makerAnswer,
          modelAnswer, typeAnswer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar identificação do ECF retornado.");
}

// ---- identification and memory

int32_t NumeroSerieMFD(char* buffer) {
  DeviceFacade* device = frame_device::Device();
  CurrentCommand = kCommandReadRegisters;
  // Without a device no call is made and the port error stands in for its code, which leads to the
  // failure return at the end.
  LastError = device != nullptr ? static_cast<uint16_t>(device->NumeroSerie()) : kCodePortError;
  char number[sizeof(IdentificationRecord::fabricationNumber) + 1];
  TakeField(number, sizeof number, Block().identification.fabricationNumber);
  char answer[24];
  FormatText(answer, sizeof answer, "%-20.20s", number);
  CopyFixed(buffer, answer, 20);
  LogCall(false, "função:  ECF_NumeroSerieMFD(\"%.20s\")", answer);
  if (frame_device::RecordsValidWord() != 0 && LastError == 0) return FinishCommand();
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar número de série MFD.");
}

int32_t NumeroSerieMemoriaMFD(char* buffer) {
  LastError = 0;
  char serial[24] = {};
  {
    // The inner block ends the hold as soon as the serial is copied, so formatting and logging run
    // without it.
    RecordsHold records;
    Block().mfd.SerialNumber(serial);
  }
  char answer[24];
  FormatText(answer, sizeof answer, "%-20.20s", serial);
  CopyFixed(buffer, answer, 20);
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar número de série Memória MFD.");
  }
  // Tested after the communication check, so an unanswering printer reports that failure first.
  // The buffer has been filled by then, even for a model that does not offer the query.
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_NumeroSerieMemoriaMFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  LogCall(false, "função:  ECF_NumeroSerieMemoriaMFD(\"%.20s\")", answer);
  return FinishQuery(1);
}

namespace {

// The position of a totaliser of the printer's table in the MFD lists: -1 when the slot is not
// listed or its position lies outside the list.
int32_t ListedPosition(const NonFiscalTotalizerTable& table, int slot) {
  // An unlisted slot is turned away before its legend position is looked up. Callers skip the slot
  // on -1 and leave the list's default text in place.
  if (!SlotListed(table.At(slot))) return -1;
  const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, kSlots);
  return p >= 0 && p < kSlots ? p : -1;
}

// Serves both the total and the free size. The answer is written and logged before the two checks,
// and a communication failure takes precedence over the dot-matrix refusal.
int32_t AnswerMemorySize(char* buffer, bool free, const char* callFormat, const char* communicationText,
                         const char* matrixLine) {
  LastError = 0;
  int32_t total = 0;
  int32_t used = 0;
  {
    // Both numbers are read under one hold, so the difference is not taken between two different
    // states of the records.
    RecordsHold records;
    total = static_cast<int32_t>(Block().mfd.capacityBytes);
    used = static_cast<int32_t>(Block().mfd.usedBytes);
  }
  char answer[24];
  // Ten digits with leading zeros: a capacity of 2000000 with 500000 used gives "0001500000" for
  // the free size.
  std::snprintf(answer, sizeof answer, "%010ld", static_cast<long>(free ? total - used : total));
  CopyFixed(buffer, answer, 10);
  LogCall(false, callFormat, answer);
  if (frame_device::RecordsValidWord() == 0) return CommunicationFailure(communicationText);
  if (IsMatrixPrinter()) {
    LogTextLine(matrixLine);
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  return FinishQuery(1);
}

}  // namespace

int32_t TamanhoTotalMFD(char* buffer) {
  return AnswerMemorySize(buffer, false, "função:  ECF_TamanhoTotalMFD(\"%.10s\")",
                          "ERRO DE COMUNICAÇÃO - ignorar tamanho total da MFD.",
                          "função:  ECF_TamanhoTotalMFD(...) inválida no ECF MATRICIAL");
}

int32_t TotalLivreMFD(char* buffer) {
  return AnswerMemorySize(buffer, true, "função:  ECF_TotalLivreMFD(\"%.10s\")",
                          "ERRO DE COMUNICAÇÃO - ignorar retorno de total livre MFD.",
                          "função:  ECF_TotalLivreMFD(...) inválida no ECF MATRICIAL");
}

int32_t PercentualLivreMFD(char* buffer) {
  // Emptied at once, because the early returns below write no answer; on a failure the caller
  // finds an empty text.
  if (buffer != nullptr) buffer[0] = '\0';
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar percentual de retorno.");
  }
  int64_t total = 0;
  int64_t used = 0;
  {
    RecordsHold records;
    total = static_cast<int32_t>(Block().mfd.capacityBytes);
    used = static_cast<int32_t>(Block().mfd.usedBytes);
  }
  // A zero capacity is treated like a printer without this memory, which also keeps the divisions
  // below from dividing by zero.
  if (IsMatrixPrinter() || total == 0) {
    LogTextLine("função:  ECF_PercentualLivreMFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  LastError = 0;
  // Ten-thousandths of the total; a total below 10000 bytes (no whole ten-thousandth) is
  // divided exactly instead.
  int64_t p = total >= 10000 ? (total - used) / (total / 10000) : (total - used) * 10000 / total;
  // The rounded-down divisor can push the value over the top: a total of 19999 with nothing used
  // gives 19999 / 1. An empty memory gives 10000, which would need a fifth digit, so the answer
  // never exceeds "99,99%".
  if (p > 9999) p = 9999;
  if (p < 0) p = 0;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(p));
  char answer[16];
  // The four digits are split in pairs around the comma: 1000000 bytes with 250000 used give 7500
  // and then "75,00%", six characters.
  std::snprintf(answer, sizeof answer, "%2.2s,%2.2s%%", digits, digits + 2);
  CopyFixed(buffer, answer, 6);
  LogCall(false, "função:  ECF_PercentualLivreMFD(\"%.6s\")", answer);
  return FinishQuery(1);
}

int32_t MinutosEmitindoDocumentosFiscaisMFD(char* buffer) {
  return NotOffered(buffer, "função:  ECF_MinutosEmitindoDocumentosFiscaisMFD(...) - inválida no ECF");
}

int32_t TempoOperacionalMFD(char* buffer) {
  LastError = 0;
  CopyFixed(buffer, "0000", 4);
  LogCall(false, "função:  ECF_TempoOperacionalMFD(\"%.4s\")", "0000");
  // Set after the log call, so it is the last code written before the return. The caller gets
  // "0000" together with the refusal.
  LastError = kNotOffered;
  return kApiNotOffered;
}

// ---- the older queries under their MFD names

int32_t ValorFormaPagamentoMFD(const char* form, char* buffer) {
  // The older query logs under its own name. Muting it leaves a single line for the call, written
  // below under the MFD name, and the mute must be lifted before that line.
  MuteCallLog = 1;
  const int32_t result = ValorFormaPagamento(form, buffer);
  MuteCallLog = 0;
  LogCall(false, "função:  ECF_ValorFormaPagamentoMFD(\"%.16s\",\"%.14s\")", ShownText(form),
          buffer != nullptr ? buffer : "");
  return FinishQuery(result);
}

// Works like ValorFormaPagamentoMFD: the older query runs muted, its result is passed through
// FinishQuery, and a null buffer is logged as an empty text.
int32_t ValorTotalizadorNaoFiscalMFD(const char* name, char* buffer) {
  MuteCallLog = 1;
  const int32_t result = ValorTotalizadorNaoFiscal(name, buffer);
  MuteCallLog = 0;
  LogCall(false, "função:  ECF_ValorTotalizadorNaoFiscalMFD(\"%.19s\",\"%.14s\")", ShownText(name),
          buffer != nullptr ? buffer : "");
  return FinishQuery(result);
}

// ---- status and tables

int32_t VerificaEstadoImpressoraMFD(int32_t* ack, int32_t* st1, int32_t* st2, int32_t* st3) {
  LastError = 0;
  // The mark is zero while the status is read and is put back at the end. The results meet in one
  // variable instead of returning early, so the communication failure restores it as well.
  const uint8_t savedMark = ItemCancelMark;
  ItemCancelMark = 0;
  int32_t a = 0;
  int32_t s1 = 0;
  int32_t s2 = 0;
  int32_t r = CheckCommunicationError(&a, &s1, &s2);
  // Keeps bits 1 to 6 of the second status byte and drops the values 1 and 128.
  s2 &= 126;
  // The value 2 in the first byte and 4 in the second do not count as trouble. With s1 = 2 and s2
  // = 5, the mask leaves 4 and r becomes 1.
  if ((s1 & ~2) == 0 && (s2 & ~4) == 0) r = 1;
  int32_t s3 = 0;
  char text[kLastMessageSize];
  // The paper-out bit takes precedence over the error mapping: it fixes the third status at 11
  // with its own text.
  if ((s1 & 128) != 0) {
    s3 = 11;
    std::snprintf(text, sizeof text, "%s", "IMPRESSORA SEM PAPEL");
  } else {
    s3 = MapErrorToApiCode();
    // Leaves a valid empty text in case the lookup writes nothing, since it is logged and copied
    // to LastMessage.
    text[0] = '\0';
    GetApiErrorText(s3, text, sizeof text);
  }
  if (ack != nullptr) *ack = a;
  if (st1 != nullptr) *st1 = s1;
  if (st2 != nullptr) *st2 = s2;
  if (st3 != nullptr) *st3 = s3;
  // LogPlain does not look at the mute flag, so it is tested here.
  if (MuteCallLog == 0) {
    LogPlain("função:  ECF_VerificaEstadoImpressoraMFD(0x%X,0x%X,0x%X,0x%X) %s", static_cast<unsigned>(a),
             static_cast<unsigned>(s1), static_cast<unsigned>(s2), static_cast<unsigned>(s3), text);
  }
  std::snprintf(LastMessage, sizeof LastMessage, "%s", text);
  int32_t result;
  if (frame_device::RecordsValidWord() == 0) {
    result = CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar retorno de ack st1 st2 st3.");
  } else {
    // A non-zero third status gives -27 even when r was set to 1 above. With s3 at zero, an r
    // other than -27 ends as 1.
    result = FinishQuery(r == -27 || s3 != 0 ? -27 : 1);
  }
  ItemCancelMark = savedMark;
  return result;
}

int32_t ContadoresTotalizadoresNaoFiscaisMFD(char* buffer) {
  LastError = 0;
  // Thirty fields of four digits and a comma make 150 characters, less the last comma, whose place
  // takes the NUL.
  constexpr int kLength = 149;
  char answer[kLength + 2];
  for (int k = 0; k < kSlots; ++k) std::memcpy(answer + 5 * k, "0000,", 5);
  answer[kLength] = '\0';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  for (int slot = 0; slot < kSlots; ++slot) {
    const int32_t p = ListedPosition(table, slot);
    if (p < 0) continue;
    char counter[8];
    TotalizerCounter(slot, counter);
    // Four bytes without a NUL, so the comma of the prepared field survives. Position 2 starts at
    // offset 10.
    std::memcpy(answer + 5 * p, counter, 4);
  }
  CopyFixed(buffer, answer, kLength);
  LogCall(false, "função:  ECF_ContadoresTotalizadoresNaoFiscaisMFD(\"%.149s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar retorno dos contadores/totaliz não fiscais.");
}

int32_t VerificaFormasPagamentoMFD(char* buffer) {
  LastError = 0;
  // Sixteen characters of name, two amounts of 14 digits, the kind flag and a comma.
  constexpr int kField = 46;
  constexpr int kLength = 20 * kField - 1;
  const DeviceSnapshot& block = Block();
  const ParameterBlock& parameters = Parameters();
  uint16_t n = frame_device::RecordsValidWord();
  // The valid word doubles as the number of payment methods. At zero the twenty entries are still
  // formatted from the records, and GuardRecords at the end turns the call into a failure.
  if (n == 0) n = 20;
  char answer[20 * kField + 8];
  for (int i = 0; i < 20; ++i) {
    char* field = answer + kField * i;
    if (i >= n) {
      // A field past the count has a blank name, then 28 zeros for the amounts and one for the
      // flag.
      std::memset(field, ' ', 16);
      std::memset(field + 16, '0', 29);
      field[45] = ',';
      continue;
    }
    const PaymentMethodEntry& entry = parameters.paymentMethods.At(i);
    char name[24] = {};
    TakeField(name, sizeof name, entry.name);
    char total[48];
    TakeDigits(total, sizeof total, block.totals.paymentAmounts[i]);
    char last[48];
    TakeDigits(last, sizeof last, block.sale.paymentSlots[i].amount);
    char text[64];
    // The flag is '1' for an entry of kind 2 and '0' otherwise. The pieces add up to 16 + 14 + 14
    // + 1 + 1 = 46, exactly what is copied.
    FormatText(text, sizeof text, "%-16.16s%014.14s%014.14s%c,", name, total, last,
               static_cast<int32_t>(entry.kind == 2 ? '1' : '0'));
    std::memcpy(field, text, kField);
  }
  answer[kLength] = '\0';
  CopyFixed(buffer, answer, kLength);
  LogCall(true, "função:  ECF_VerificaFormasPagamentoMFD(\"%.1037s\")", answer);
  return GuardRecords("ERRO DE COMUNICAÇÃO - ignorar retorno das formas de pagamento.");
}

int32_t VerificaRecebimentoNaoFiscalMFD(char* buffer) {
  LastError = 0;
  // Nineteen characters of name, fourteen digits and a comma.
  constexpr int kField = 34;
  constexpr int kLength = kSlots * kField;  // 1020 with the last comma
  char answer[kLength + 2];
  for (int k = 0; k < kSlots; ++k) {
    std::memset(answer + kField * k, ' ', 19);
    std::memset(answer + kField * k + 19, '0', 14);
    answer[kField * k + 33] = ',';
  }
  answer[kLength] = '\0';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  for (int slot = 0; slot < kSlots; ++slot) {
    const int32_t p = ListedPosition(table, slot);
    if (p < 0) continue;
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    char whole[sizeof entry.name + 1];
    TakeField(whole, sizeof whole, entry.name);
    char cut[32];
    // Both forms are 18 wide, 13 + 5 or 15 + 3, so the columns line up whichever cut is used.
    FormatText(cut, sizeof cut, TaggedTotalizer(slot) ? "%-13.13s     " : "%-15.15s   ", whole);
    char name[32];
    FormatText(name, sizeof name, "%-19.19s", cut);
    char digits[48];
    TakeDigits(digits, sizeof digits, Block().totals.nonFiscalAmounts[slot]);
    char text[64];
    // The minus sign takes the place of one name character: 1 + 18 + 14 is again 33. Position 28
    // is shown without it even when its entry carries the sign.
    if (entry.sign == '-' && p != 28) {
      FormatText(text, sizeof text, "-%.18s%014.14s", name, digits);
    } else {
      FormatText(text, sizeof text, "%s%014.14s", name, digits);
    }
    std::memcpy(answer + kField * p, text, 33);
  }
  // With termination on, the last comma gives way to the NUL: 1019 characters and the NUL. With it
  // off, the caller gets 1020 characters ending in a comma and no NUL.
  if (g_nulTerminateOutputs != 0) answer[kLength - 1] = '\0';
  if (buffer != nullptr) {
    std::memcpy(buffer, answer, g_nulTerminateOutputs != 0 ? kLength : kLength);
  }
  LogCall(true, "função:  ECF_VerificaRecebimentoNaoFiscalMFD(\"%.1077s\")", answer);
  // Success rests on the on-line word here, not on the valid word that most queries in this group
  // go by.
  if (frame_device::OnLineWord() != 0) return FinishQuery(1);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar recebimento não fiscal.");
}

int32_t VerificaRelatorioGerencialMFD(char* buffer) {
  LastError = 0;
  // Four digits of counter, seventeen characters of name and a comma; thirty of them less the last
  // comma are 659.
  constexpr int kField = 22;
  constexpr int kLength = kSlots * kField - 1;
  char answer[kSlots * kField + 2];
  for (int k = 0; k < kSlots; ++k) {
    std::memcpy(answer + kField * k, "0000", 4);
    std::memset(answer + kField * k + 4, ' ', 17);
    answer[kField * k + 21] = ',';
  }
  answer[kLength] = '\0';
  const ManagementReportTable& table = Parameters().managementReports;
  for (int i = 0; i < kSlots; ++i) {
    // Two lookups for one slot: p is where the report goes in the list, while c just helps to
    // choose how its name is cut.
    const int32_t p = ReportIndexOfSlot(kLegendSourcePrinter, i, kSlots);
    if (p < 0 || p >= kSlots) continue;
    const int32_t c = ReportLegendIndex(kLegendSourcePrinter, i, kSlots);
    char whole[sizeof(ManagementReportEntry::name) + 1];
    TakeField(whole, sizeof whole, table.At(i).name);
    const bool tagged = c >= 0 && c < kSlots;
    // The 13-character cut needs a tagged report at positions 1 to 28. A report with legend index
    // 0 also gets it when the name's fourteenth character is '#', which the cut then removes.
    bool shortForm = tagged && p >= 1 && p <= 28;
    if (c == 0 && std::strlen(whole) >= 14 && whole[13] == '#') shortForm = true;
    char name[24];
    // Both forms give 17 characters, 13 + 4 or 15 + 2, the amount copied into the field.
    FormatText(name, sizeof name, shortForm ? "%-13.13s    " : "%-15.15s  ", whole);
    char counter[kCounterSlotSize + 1];
    TakeCounter(counter, sizeof counter, kManagementCounterSlot + i);
    char four[8];
    LastFourOf(counter, four);
    // Counter and name are copied without their NULs, so the field's comma at offset 21 stays.
    std::memcpy(answer + kField * p, four, 4);
    std::memcpy(answer + kField * p + 4, name, 17);
  }
  CopyFixed(buffer, answer, kLength);
  LogCall(true, "função:  ECF_VerificaRelatorioGerencialMFD(\"%.659s\")", answer);
  const CapacityRecord* capacities = frame_device::Capacities();
  // The outcome depends on the printer having room for management reports: a missing or zero
  // capacity is answered as a communication failure, after the list was copied out.
  if (capacities != nullptr && capacities->ManagementReportCapacity != 0) return FinishQuery(1);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar dados do relatório gerencial.");
}

int32_t VerificaTotalizadoresNaoFiscaisMFD(char* buffer) {
  LastError = 0;
  // The list of names alone: nineteen characters and a comma, 599 in all without the last one.
  constexpr int kField = 20;
  constexpr int kLength = kSlots * kField - 1;
  if (buffer != nullptr) buffer[0] = '\0';
  char answer[kSlots * kField + 2];
  for (int k = 0; k < kSlots; ++k) {
    std::memset(answer + kField * k, ' ', 19);
    answer[kField * k + 19] = ',';
  }
  answer[kLength] = '\0';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  for (int slot = 0; slot < kSlots; ++slot) {
    const int32_t p = ListedPosition(table, slot);
    if (p < 0) continue;
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    char whole[sizeof entry.name + 1];
    TakeField(whole, sizeof whole, entry.name);
    char name[24];
    FormatText(name, sizeof name, TaggedTotalizer(slot) ? "%-13.13s" : "%-15.15s", whole);
    char text[32];
    // With the minus sign the name is held to 18 characters, so both forms fill the 19 that are
    // copied. Position 28 is exempt from the sign, as in VerificaRecebimentoNaoFiscalMFD.
    FormatText(text, sizeof text, entry.sign == '-' && p != 28 ? "-%-18.18s" : "%-19.19s", name);
    std::memcpy(answer + kField * p, text, 19);
  }
  CopyFixed(buffer, answer, kLength);
  LogCall(true, "função:  ECF_VerificaTotalizadoresNaoFiscaisMFD(\"%.599s\")", answer);
  if (frame_device::RecordsValidWord() != 0 && frame_device::OnLineWord() != 0) return FinishQuery(1);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar dados totalizadores não fiscais.");
}

int32_t VerificaTotalizadoresParciaisMFD(char* buffer) {
  // Has to come before CopyList, because the request stands in the buffer that receives the
  // answer.
  const bool extended = BeginsWithComplete(buffer);
  LastError = 0;
  const DeviceSnapshot& block = Block();
  const TotalsRecord& totals = block.totals;
  RateTotalSlots slots;
  PlaceRateTotals(Parameters(), totals, ModelLetter(), TaxIndexesAreUnique(1), false, &slots);
  char text[kMfdPartialTotalsExtendedLength + 64];
  Appender out{text, sizeof text};
  text[0] = '\0';
  // The first sixteen rate totals run together; positions 17 to 30 appear in the extended form
  // alone.
  for (int i = 0; i < 16; ++i) out.Add(slots.values[i]);
  out.Add(",");
  AddGroupSums(&out, totals);
  // Written as discounts, surcharges and cancellations, which are stored at 1, 0 and 2. The three
  // ISS amounts follow in the same order.
  out.Digits("%014.14s,", totals.icmsTotalizers[1]);
  out.Digits("%014.14s,", totals.icmsTotalizers[0]);
  out.Digits("%014.14s,", totals.icmsTotalizers[2]);
  out.Digits("%014.14s,", totals.issTotalizers[1]);
  out.Digits("%014.14s,", totals.issTotalizers[0]);
  out.Digits("%014.14s,", totals.issTotalizers[2]);

  // Fourteen digits and the NUL. Starting from zeros keeps the list at 28 fields whichever
  // positions the printer uses.
  char amounts[28][15];
  for (auto& amount : amounts) std::memcpy(amount, "00000000000000", 15);
  char withdrawal[15] = "00000000000000";
  char supply[15] = "00000000000000";
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  const uint16_t count = TotalizerCount();
  for (int slot = 0; slot < count; ++slot) {
    if (!SlotListed(table.At(slot))) continue;
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, kSlots);
    // Positions 28 and 29 have variables of their own, 0 to 27 go into the list, and others give a
    // null target and are skipped. If two slots share a position, the later one stays.
    char* target = p == 28 ? withdrawal : p == 29 ? supply : (p >= 0 && p < 28) ? amounts[p] : nullptr;
    if (target == nullptr) continue;
    FormatDigits(target, 15, "%014.14s", totals.nonFiscalAmounts[slot]);
  }
  for (const auto& amount : amounts) out.Add(amount);
  out.Add(withdrawal);
  out.Add(supply);
  out.Add(",");
  out.Digits("%014.14s,", totals.nonFiscalDiscounts);
  out.Digits("%014.14s,", totals.nonFiscalSurcharges);
  out.Digits("%014.14s,", totals.nonFiscalCancellations);
  // No comma here, since the normal record ends with this field; the extended part supplies its
  // own.
  out.Digits("%018.18s", totals.grandTotal);
  if (extended) {
    out.Add(",");
    for (int i = 16; i < 30; ++i) out.Add(slots.values[i]);
    out.Add(",");
    for (int i = 0; i < 30; ++i) out.Add(slots.codes[i]);
  }
  out.DropTrailingComma();
  CopyList(buffer, text);
  LogCall(true, "função:  ECF_VerificaTotalizadoresParciaisMFD(%s\"%.1200s\")",
          extended ? "\"COMPLETO\" = " : "", text);
  if (frame_device::OnLineWord() != 0) return FinishQuery(1);
  return CommunicationFailure("ERRO DE COMUNICAÇÃO - ignorar retorno dos totalizadores parciais.");
}

int32_t DadosUltimaReducaoMFD(char* buffer) {
  const bool extended = BeginsWithComplete(buffer);
  LastError = 0;
  UpdateDataFileNames();
  if (LoadLastReduction() != 1) {
    if (buffer != nullptr) {
      // Blanks of the normal length, whichever form was asked for. The buffer must hold one more
      // byte for the NUL.
      std::memset(buffer, ' ', kMfdLastReductionLength);
      buffer[kMfdLastReductionLength] = '\0';
    }
    return MissingReduction("função:  ECF_DadosUltimaReducaoMFD(\"\") - ");
  }
  const DeviceSnapshot& z = SnapshotBuffer;
  const CountersRecord& counters = z.counters;
  // The slot lookups of the snapshot's tables read its parameter set.
  SetDocumentLegendParameters(&z.parameterSet);
  char text[kMfdLastReductionExtendedLength + 64];
  text[0] = '\0';
  Appender out{text, sizeof text};
  char counter[kCounterSlotSize];
  char piece[48];
  // Both helpers reuse the counter and piece arrays declared above, so neither array keeps its
  // content over a call.
  auto lastFour = [&](int32_t slot) {
    CounterText(counters, slot, counter);
    LastFourOf(counter, piece);
    out.Add(piece);
    out.Add(",");
  };
  auto six = [&](int32_t slot) {
    CounterText(counters, slot, counter);
    FormatText(piece, sizeof piece, "%06.6s,", counter);
    out.Add(piece);
  };
  out.Add("00,");
  lastFour(kCroSlot);
  uint64_t crz = CounterValue(counters, kCrzSlot);
  // The snapshot's counter is raised by one when it differs from the printer's current one: a
  // snapshot at 41 with the printer at 42 answers 42, and equal counters are left alone.
  if (crz != CounterValue(Block().counters, kCrzSlot)) ++crz;
  char number[24];
  DecimalText(number, sizeof number, crz);
  FormatText(piece, sizeof piece, "%04.4s,", number);
  out.Add(piece);
  DecimalText(number, sizeof number, CounterValue(counters, kCooSlot));
  FormatText(piece, sizeof piece, "%06.6s,", number);
  out.Add(piece);
  six(kGnfSlot);
  six(kCcfSlot);
  six(kManagementReportsSlot);
  six(kDetailTapeSlot);
  lastFour(kCancelledNonFiscalSlot);
  lastFour(kCancelledReceiptsSlot);

  // Counters of the non-fiscal totalisers; the withdrawal and supply ones at 28 and 29.
  const NonFiscalTotalizerTable& table = z.parameterSet.nonFiscalTotalizers;
  char counters30[kSlots][5];
  for (auto& c : counters30) std::memcpy(c, "0000", 5);
  // The slots for positions 28 and 29 are noted first and formatted after the walk. A later slot
  // at the same position replaces the earlier one.
  int remembered[2] = {-1, -1};
  for (int slot = 0; slot < kSlots; ++slot) {
    if (table.At(slot).name[0] == '\0') continue;
    const int32_t p = CnfIndexOfSlot(0, slot, kSlots);
    if (p == 28 || p == 29) {
      remembered[p - 28] = slot;
    } else if (p >= 0 && p < 28) {
      CounterText(counters, kNonFiscalCounterSlot + slot, counter);
      LastFourOf(counter, counters30[p]);
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (remembered[k] < 0) continue;
    CounterText(counters, kNonFiscalCounterSlot + remembered[k], counter);
    LastFourOf(counter, counters30[28 + k]);
  }
  for (const auto& c : counters30) out.Add(c);
  out.Add(",");
  // The array is used again for the management reports. Without this reset, positions without a
  // report would repeat the totaliser counters just written.
  for (auto& c : counters30) std::memcpy(c, "0000", 5);
  for (int i = 0; i < kSlots; ++i) {
    const int32_t p = ReportIndexOfSlot(0, i, kSlots);
    if (p < 0 || p >= kSlots) continue;
    CounterText(counters, kManagementCounterSlot + i, counter);
    LastFourOf(counter, counters30[p]);
  }
  for (const auto& c : counters30) out.Add(c);
  out.Add(",");
  lastFour(kCdcSlot);
  lastFour(kVouchersNotIssuedSlot);
  // A constant field that holds its place in the record.
  out.Add("0000,");
  out.Digits("%018.18s,", z.totals.grandTotal);

  RateTotalSlots slots;
  // Same placement as for the printer's tables, but with the snapshot's parameters, totals and
  // model letter, and with the last flag set.
  PlaceRateTotals(z.parameterSet, z.totals, z.statusArea.capacity.ModelLetter, TaxIndexesAreUnique(0), true,
                  &slots);
  for (int i = 0; i < 16; ++i) out.Add(slots.values[i]);
  out.Add(",");
  AddGroupSums(&out, z.totals);
  // Discounts, surcharges and cancellations again, but here the ICMS and ISS amounts alternate.
  out.Digits("%014.14s,", z.totals.icmsTotalizers[1]);
  out.Digits("%014.14s,", z.totals.issTotalizers[1]);
  out.Digits("%014.14s,", z.totals.icmsTotalizers[0]);
  out.Digits("%014.14s,", z.totals.issTotalizers[0]);
  out.Digits("%014.14s,", z.totals.icmsTotalizers[2]);
  out.Digits("%014.14s,", z.totals.issTotalizers[2]);

  char amounts[28][15];
  for (auto& amount : amounts) std::memcpy(amount, "00000000000000", 15);
  char special[2][15] = {"00000000000000", "00000000000000"};
  bool found[2] = {false, false};
  const uint16_t capacity = z.statusArea.capacity.NonFiscalTotalizerCapacity;
  for (int slot = 0; slot < kSlots; ++slot) {
    const int32_t p = CnfIndexOfSlot(0, slot, kSlots);
    if (p >= 0 && p < 28) FormatDigits(amounts[p], 15, "%014.14s", z.totals.nonFiscalAmounts[slot]);
    // For the two special amounts the first slot within the snapshot's capacity wins, whereas
    // their counters above come from the last slot found.
    if ((p == 28 || p == 29) && slot < capacity && !found[p - 28]) {
      FormatDigits(special[p - 28], 15, "%014.14s", z.totals.nonFiscalAmounts[slot]);
      found[p - 28] = true;
    }
  }
  for (const auto& amount : amounts) out.Add(amount);
  out.Add(",");
  out.Add(special[0]);
  out.Add(",");
  out.Add(special[1]);
  out.Add(",");
  out.Digits("%014.14s,", z.totals.nonFiscalCancellations);
  out.Digits("%014.14s,", z.totals.nonFiscalDiscounts);
  out.Digits("%014.14s,", z.totals.nonFiscalSurcharges);
  for (int i = 0; i < 16; ++i) out.Add(slots.rates[i]);
  out.Add(",");
  char date[12];
  // Eleven bytes are read regardless of a NUL, and the terminator is added behind them before six
  // characters are picked out.
  std::memcpy(date, SnapshotMovementDate(&SnapshotBuffer), 11);
  date[11] = '\0';
  PickCharacters(piece, date, sizeof date, kDatePositions, 6);
  out.Add(piece);
  if (extended) {
    out.Add(",");
    for (int i = 16; i < 30; ++i) out.Add(slots.values[i]);
    out.Add(",");
    for (int i = 16; i < 30; ++i) out.Add(slots.rates[i]);
    out.Add(",");
    for (int i = 0; i < 30; ++i) out.Add(slots.codes[i]);
    out.DropTrailingComma();
  }
  // Undoes the earlier installation once the last lookup is done, so that later queries do not
  // resolve their names through the snapshot.
  SetDocumentLegendParameters(nullptr);
  CopyList(buffer, text);
  LogCall(false, "função:  ECF_DadosUltimaReducaoMFD(%s\"%s\")", extended ? "\"COMPLETO\" = " : "", text);
  return FinishQuery(1);
}
