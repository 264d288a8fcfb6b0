// The last Z's grand total and movement date, the first and last grand totals and document
// numbers of the closed period, the cut flag, the time left for the open voucher or report, and
// the three-digit text variants of the numeric status queries.
#include "operations/queries/period_queries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/documents/day_control.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/queries/information_queries.h"
#include "operations/sale/sale_document_core.h"
#include "support/format_engine.h"

using namespace query_answers;

namespace {

// "%0W.Ws" of the digits of a text field.
template <size_t N>
void FormatDigits(char* target, size_t size, const char* format, const char (&field)[N]) {
  char digits[48];
  // The zero flag on a text conversion is undefined in standard printf, so these formats have to
  // go through FormatText and not snprintf.
  TakeDigits(digits, sizeof digits, field);
  FormatText(target, size, format, digits);
}

uint64_t NumberOf(const char* text) {
  return DigitValue(text);
}

// hhmmss as seconds of the day.
int32_t SecondsOfDay(const char* hhmmss) {
  // Reads two characters as a number and passes over those that are not digits, so a damaged pair
  // still gives a value and no failure.
  auto two = [&](int at) {
    int32_t value = 0;
    for (int i = at; i < at + 2; ++i) {
      if (hhmmss[i] >= '0' && hhmmss[i] <= '9') value = value * 10 + (hhmmss[i] - '0');
    }
    return value;
  };
  // A text shorter than six characters counts as midnight, which also keeps the reads below inside
  // it. For a full one, "013015" gives 3600 + 1800 + 15 = 5415.
  for (int i = 0; i < 6; ++i) {
    if (hhmmss[i] == '\0') return 0;
  }
  return two(0) * 3600 + two(2) * 60 + two(4);
}

// "%03d" of an integer's low byte into a caller's output of three characters.
void ThreeDigits(char* output, int32_t value, char* shown) {
  // The mask keeps the value within 0 to 255, so three digits and the NUL always fit in shown: 300
  // becomes "044" and -27 becomes "229".
  std::snprintf(shown, 4, "%03d", value & 0xFF);
  CopyFixed(output, shown, 3);
}

// The first and last values of the last reduction's period, `width` characters each: copied,
// then the missing-reduction end when no reduction was read, else the call line and success.
int32_t AnswerPeriodBounds(char* first, char* last, const char* firstAnswer, const char* lastAnswer,
                           int width, bool loaded, const char* missingPrefix, const char* callFormat) {
  // Both outputs are written before the check, so the caller gets the values at hand even when no
  // reduction was read.
  CopyFixed(first, firstAnswer, width);
  CopyFixed(last, lastAnswer, width);
  if (!loaded) return MissingReduction(missingPrefix);
  LogCall(true, callFormat, firstAnswer, lastAnswer);
  LastError = 0;
  return FinishQuery(1);
}

}  // namespace

// ---- the last Z

int32_t GrandeTotalUltimaReducaoMFD(char* buffer) {
  // The file names are refreshed before the reduction is loaded, and the snapshot is read only
  // after that. The buffer is filled in either case; the load result decides only how the call
  // ends.
  LastError = 0;
  UpdateDataFileNames();
  const bool loaded = LoadLastReduction() == 1;
  char answer[24];
  FormatDigits(answer, sizeof answer, "%018.18s", SnapshotBuffer.totals.grandTotal);
  CopyFixed(buffer, answer, 18);
  if (!loaded) return MissingReduction("ECF_GrandeTotalUltimaReducaoMFD() - ");
  LogCall(true, "função:  ECF_GrandeTotalUltimaReducaoMFD(\"%18.18s\")", answer);
  LastError = 0;
  return FinishQuery(1);
}

int32_t DataMovimentoUltimaReducaoMFD(char* buffer) {
  LastError = 0;
  UpdateDataFileNames();
  const bool loaded = LoadLastReduction() == 1;
  char date[12];
  // Eleven bytes are taken whatever the length of the date, and the twelfth is set to NUL so that
  // the text is terminated in any case.
  std::memcpy(date, SnapshotMovementDate(&SnapshotBuffer), 11);
  date[11] = '\0';
  // Without a movement date in the snapshot the printer's clock supplies one, so the six
  // characters are still picked from a date text.
  if (date[0] == '\0') TakeField(date, sizeof date, Block().clock.dateTime);
  char answer[8];
  PickCharacters(answer, date, sizeof date, kDatePositions, 6);
  CopyFixed(buffer, answer, 6);
  if (!loaded) return MissingReduction("ECF_DataMovimentoUltimaReducaoMFD() - ");
  LogCall(true, "função:  ECF_DataMovimentoUltimaReducaoMFD(\"%6.6s\")", answer);
  LastError = 0;
  return FinishQuery(1);
}

// Both totals come from DocumentData and not from the snapshot: the grand total before the period
// is the first value, the one at its end the last. The load must come first, since its result
// decides between the success and the missing-reduction end.
int32_t InicioFimGTsMFD(char* first, char* last) {
  LastError = 0;
  const bool loaded = LoadLastReduction() == 1;
  char firstAnswer[24];
  char lastAnswer[24];
  FormatDigits(firstAnswer, sizeof firstAnswer, "%018.18s", DocumentData.previousGrandTotal);
  FormatDigits(lastAnswer, sizeof lastAnswer, "%018.18s", DocumentData.grandTotal);
  return AnswerPeriodBounds(first, last, firstAnswer, lastAnswer, 18, loaded,
                            "função:  ECF_InicioFimGTsMFD() - ",
                            "função:  ECF_InicioFimGTsMFD(\"%18.18s\",\"%18.18s\")");
}

int32_t InicioFimCOOsMFD(char* first, char* last) {
  LastError = 0;
  const bool loaded = LoadLastReduction() == 1;
  char firstAnswer[16];
  char lastAnswer[16];
  FormatDigits(firstAnswer, sizeof firstAnswer, "%06.6s", DocumentData.firstDocumentNumber);
  FormatDigits(lastAnswer, sizeof lastAnswer, "%06.6s", DocumentData.lastDocumentNumber);
  // A period without a closing document number, or one closed before its first, is reported
  // as the one document of its start.
  if (NumberOf(firstAnswer) > NumberOf(lastAnswer) || NumberOf(lastAnswer) == 0) {
    std::memcpy(lastAnswer, firstAnswer, sizeof lastAnswer);
  }
  return AnswerPeriodBounds(first, last, firstAnswer, lastAnswer, 6, loaded,
                            "função:  ECF_InicioFimCOOsMFD() - ",
                            "função:  ECF_InicioFimCOOsMFD(\"%6.6s\",\"%6.6s\")");
}

// ---- the open document

int32_t SubTotalComprovanteNaoFiscalMFD(char* buffer) {
  LastError = 0;
  const uint8_t savedNul = g_nulTerminateOutputs;
  // SubTotal must end its text with a NUL here, because answer is used as a string afterwards. The
  // caller's setting is put back before CopyFixed writes to the caller's buffer.
  g_nulTerminateOutputs = 1;
  char answer[24] = {};
  // Mutes the inner query's own call line, so that the log shows one line under the name that was
  // called.
  MuteCallLog = 1;
  const int32_t result = SubTotal(answer);
  MuteCallLog = 0;
  g_nulTerminateOutputs = savedNul;
  CopyFixed(buffer, answer, 14);
  LogCall(false, "função:  ECF_SubTotalComprovanteNaoFiscalMFD(\"%14.14s\")", answer);
  // SubTotal's result is returned as it is, and LastError is not reset after the call, so a
  // failure there stays visible to the caller.
  return result;
}

int32_t VerificaFlagCorteMFD(int32_t* flag) {
  int32_t value = CloseArgument;
  // Only 1 and 2 change places; any other value is reported unchanged.
  if (value == 1) {
    value = 2;
  } else if (value == 2) {
    value = 1;
  }
  if (flag != nullptr) *flag = value;
  // The line is left out while another operation has muted the call log around this query.
  if (MuteCallLog == 0) {
    char line[64];
    std::snprintf(line, sizeof line, "função:  ECF_VerificaFlagCorteMFD(0x%0X)",
                  static_cast<unsigned>(value));
    LogTextLine(line);
  }
  LastError = 0;
  // No record of the printer tells of a paper cutter: the flag is reported, the cut is not
  // offered.
  return FinishQuery(kApiNotOffered);
}

int32_t TempoRestanteComprovanteMFD(char* buffer) {
  char stored[kDocumentOpenTimeSize];
  // StampLocalTime writes the current time into DocumentOpenTime itself. The opening time is
  // therefore saved first and put back after the new stamp is copied; without that, asking for the
  // time left would restart the count.
  std::memcpy(stored, DocumentOpenTime, sizeof stored);
  StampLocalTime();
  char now[kDocumentOpenTimeSize];
  std::memcpy(now, DocumentOpenTime, sizeof now);
  std::memcpy(DocumentOpenTime, stored, sizeof stored);
  const int32_t d = std::abs(SecondsOfDay(now) - SecondsOfDay(stored));
  const uint16_t kind = frame_device::OpenDocumentKind();
  int32_t r = 0;
  // Only kinds 6, 8 and 14 have a limit, of 120 seconds; other kinds, or more time gone by, give
  // 0. With 30 seconds elapsed r is first 90 and then 85, while at 118 seconds it stays 2.
  if ((kind == 6 || kind == 8 || kind == 14) && d <= 120) {
    r = 120 - d;
    if (r > 5) r = 115 - d;
  }
  char formatted[16];
  // Padded to eight digits and cut to the last four, so 85 is returned as "0085".
  std::snprintf(formatted, sizeof formatted, "%08d", r);
  const char* answer = LastOf(formatted, 4);
  CopyFixed(buffer, answer, 4);
  LogCall(false, "função:  ECF_TempoRestanteComprovanteMFD(\"%4.4s\")", answer);
  LastError = 0;
  return FinishQuery(1);
}

// ---- text variants

int32_t FlagsFiscaisStr(char* flags) {
  // The numeric query and FinishQuery may touch ItemCancelMark, so it is saved before both and
  // restored after both; the text variant leaves it as it found it.
  const uint8_t savedMark = ItemCancelMark;
  int32_t value = 0;
  MuteCallLog = 1;
  const int32_t result = FlagsFiscais(&value);
  MuteCallLog = 0;
  char shown[4];
  ThreeDigits(flags, value, shown);
  LogCall(false, "função:  ECF_FlagsFiscaisStr(%3.3s)", shown);
  LastError = 0;
  // The numeric query's result is passed on as the return value, although LastError has just been
  // cleared.
  const int32_t finished = FinishQuery(result);
  ItemCancelMark = savedMark;
  return finished;
}

int32_t VerificaEstadoImpressoraStr(char* ack, char* st1, char* st2) {
  const uint8_t savedMark = ItemCancelMark;
  // The values start at zero, so an output that the numeric query leaves unwritten is shown as
  // "000".
  int32_t values[3] = {};
  MuteCallLog = 1;
  const int32_t result = VerificaEstadoImpressora(&values[0], &values[1], &values[2]);
  MuteCallLog = 0;
  char shown[3][4];
  ThreeDigits(ack, values[0], shown[0]);
  ThreeDigits(st1, values[1], shown[1]);
  ThreeDigits(st2, values[2], shown[2]);
  LogCall(false, "função:  ECF_VerificaEstadoImpressoraStr(%3.3s,%3.3s,%3.3s)", shown[0], shown[1], shown[2]);
  LastError = 0;
  const int32_t finished = FinishQuery(result);
  ItemCancelMark = savedMark;
  return finished;
}

int32_t VerificaTipoImpressoraStr(char* type) {
  int32_t value = 0;
  MuteCallLog = 1;
  // The result of the numeric query is not used: the call ends with 1, and a type left unwritten
  // is shown as "000".
  VerificaTipoImpressora(&value);
  MuteCallLog = 0;
  char shown[4];
  ThreeDigits(type, value, shown);
  LogCall(false, "função:  ECF_VerificaTipoImpressoraStr(\"%3.3s\")", shown);
  LastError = 0;
  return FinishQuery(1);
}

int32_t RetornoImpressoraStr(char* ack, char* st1, char* st2) {
  const uint8_t savedMark = ItemCancelMark;
  int32_t values[3] = {};
  MuteCallLog = 1;
  const int32_t result = RetornoImpressora(&values[0], &values[1], &values[2]);
  MuteCallLog = 0;
  char shown[3][4];
  ThreeDigits(ack, values[0], shown[0]);
  ThreeDigits(st1, values[1], shown[1]);
  ThreeDigits(st2, values[2], shown[2]);
  LogCall(false, "função:  ECF_RetornoImpressoraStr(%3.3s,%3.3s,%3.3s)", shown[0], shown[1], shown[2]);
  // Unlike VerificaEstadoImpressoraStr, LastError is not cleared before this point, so what the
  // numeric query stored there is kept up to FinishQuery.
  const int32_t finished = FinishQuery(result);
  ItemCancelMark = savedMark;
  return finished;
}
