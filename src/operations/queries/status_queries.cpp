// Document and day status queries and the longer listings, from the device's cached records.
#include "operations/queries/status_queries.h"

#include <cstdio>
#include <cstring>

#include "device/ui_device.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/queries/information_queries.h"
#include "operations/sale/sale_document_core.h"
#include "support/format_engine.h"
#include "support/library_codes.h"

using namespace query_answers;

namespace {

// Answers questions about the open document, the day and the programmed tables from records
// already held in memory. The one-character queries work out a yes or no from those records and
// pass it to AnswerStatus, which writes it and then checks that the printer still answers. The
// listings build their whole text in a local array, copy it to the caller and only then let
// GuardPaymentCapacity decide between success and -27. In both groups the output is therefore
// already written when a failure is returned, and the return value tells whether it counts.
constexpr int32_t kStatusFailure = -27;
constexpr int kNonFiscalSlots = 30;
constexpr int kNamesExLength = 300;

// The status answer's shape: the character, then the guard (the printer asked only when its
// data are loaded), the NUL after the character on success.
int32_t AnswerStatus(char* buffer, bool set, const char* callFormat, const char* communicationText,
                     bool nulAtOnce = false) {
  // The caller worked out set before this call, so the refresh below does not change the
  // character; it only decides whether the query succeeds.
  const char answer = set ? '1' : '0';
  if (buffer != nullptr) {
    buffer[0] = answer;
    // Written before the check, so a query that asks for it gets a terminated text even on
    // failure, provided that output termination is switched on.
    if (nulAtOnce && g_nulTerminateOutputs != 0) buffer[1] = '\0';
  }
  bool answered = false;
  // Without loaded records the device is not asked at all and the query fails at once.
  if (frame_device::RecordsValidWord() != 0) {
    DeviceFacade* device = frame_device::Device();
    answered = device != nullptr && device->RefreshStatus();
  }
  if (!answered) return CommunicationFailure(communicationText, kStatusFailure);
  // On success the NUL is written whatever the termination setting, so the buffer needs room for
  // two characters.
  if (buffer != nullptr) buffer[1] = '\0';
  LogCall(false, callFormat, static_cast<int32_t>(answer));
  return FinishQuery(1);
}

// Tests only whether the printer's records are loaded; nothing about payment forms is checked. On
// 0 the log line and LastError are already set, and the caller only has to return the failure.
int32_t GuardPaymentCapacity(const char* name) {
  if (frame_device::RecordsValidWord() != 0) return 1;
  LogFormattedLine("ERRO DE COMUNICAÇÃO - %s", name);
  LastError = kCodePortError;
  return 0;
}

// The converted totaliser name cut to 13 characters (legend tag) or 15.
void CutTotalizerName(int slot, char* target, size_t size) {
  const NonFiscalTotalizerEntry& entry = Parameters().nonFiscalTotalizers.At(slot);
  // One byte longer than the stored name, so that a name filling its whole field still has room
  // for a NUL.
  char whole[sizeof entry.name + 1];
  TakeField(whole, sizeof whole, entry.name);
  const int32_t index = CnfLegendIndex(kLegendSourcePrinter, slot, kNonFiscalSlots);
  FormatText(target, size, (index >= 0 && index < kNonFiscalSlots) ? "%.13s" : "%.15s", whole);
}

}  // namespace

int32_t StatusCupomFiscal(char* buffer) {
  // A receipt counts as open only for document kind 2 in phases 1 to 3; the same kind in another
  // phase gives '0'.
  const uint16_t phase = frame_device::DocumentPhase();
  return AnswerStatus(buffer, frame_device::OpenDocumentKind() == 2 && phase >= 1 && phase <= 3,
                      "função:  ECF_StatusCupomFiscal(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_StatusCupomFiscal()");
}

int32_t StatusRelatorioGerencial(char* buffer) {
  return AnswerStatus(buffer, frame_device::OpenDocumentKind() == 8,
                      "função:  ECF_StatusRelatorioGerencial(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_StatusRelatorioGerencial()");
}

int32_t StatusComprovanteNaoFiscalVinculado(char* buffer) {
  // Two document kinds, 6 and 14, count as a linked voucher.
  const uint16_t kind = frame_device::OpenDocumentKind();
  return AnswerStatus(buffer, kind == 6 || kind == 14,
                      "função:  ECF_StatusComprovanteNaoFiscalVinculado(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_StatusComprovanteNaoFiscalVinculado()");
}

int32_t StatusComprovanteNaoFiscalNaoVinculado(char* buffer) {
  return AnswerStatus(buffer, frame_device::OpenDocumentKind() == 3,
                      "função:  ECF_StatusComprovanteNaoFiscalNaoVinculado(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_StatusComprovanteNaoFiscalNaoVinculado()");
}

int32_t VerificaHorarioVerao(char* buffer) {
  // The only query here that asks for the early NUL, so its buffer can be terminated even when the
  // printer does not answer.
  return AnswerStatus(buffer, Block().clock.daylightSaving == 1, "função:  ECF_VerificaHorarioVerao(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_VerificaHorarioVerao()", true);
}

int32_t VerificaZPendente(char* buffer) {
  // Day state 2 is a pending Z and state 0, tested in VerificaDiaAberto, an open day. In any other
  // state both queries give '0'.
  return AnswerStatus(buffer, frame_device::DayState() == 2, "função:  ECF_VerificaZPendente(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_VerificaZPendente()");
}

int32_t VerificaDiaAberto(char* buffer) {
  return AnswerStatus(buffer, frame_device::DayState() == 0, "função:  ECF_VerificaDiaAberto(\"%c\")",
                      "ERRO DE COMUNICAÇÃO - ECF_VerificaDiaAberto()");
}

// The answer is fixed, so neither the records nor the printer are consulted and the call cannot
// end in a communication failure.
int32_t VerificaXPendente(char* buffer) {
  if (buffer != nullptr) {
    buffer[0] = '0';
    buffer[1] = '\0';
  }
  LogCall(false, "função:  ECF_VerificaXPendente(sempre 0)");
  return FinishQuery(1);
}

int32_t VerificaModeloEcf() {
  if (frame_device::RecordsValidWord() == 0) {
    return CommunicationFailure("ERRO DE COMUNICAÇÃO - ECF_VerificaModeloEcf()", kStatusFailure);
  }
  const int32_t code = ModelCode();
  char model[sizeof(IdentificationRecord::modelName) + 1];
  TakeField(model, sizeof model, Block().identification.modelName);
  LogCall(false, " %d = ECF_VerificaModeloEcf() (%s)", code, model);
  // The model code itself is the return value; a caller tells it from a failure by the -27 above.
  return FinishQuery(code);
}

int32_t VerificaDescricaoFormasPagamento(char* buffer, int32_t count) {
  LastError = 0;
  const ParameterBlock& parameters = Parameters();
  // Twenty names take 20 * 16 + 19 = 339 characters and a NUL. The array holds up to 23 names, so
  // a larger count needs a larger array.
  char answer[400];
  size_t n = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) answer[n++] = ',';
    char name[24] = {};
    TakeField(name, sizeof name, parameters.paymentMethods.At(i).name);
    // The size of 17 covers 16 characters and a NUL, which the next comma or the final terminator
    // overwrites.
    FormatText(answer + n, 17, "%-16.16s", name);
    n += 16;
  }
  answer[n] = '\0';
  CopyFixed(buffer, answer, static_cast<int>(n));
  const char* exportName =
      count == 20 ? "ECF_Verifica20DescricaoFormasPagamento" : "ECF_VerificaDescricaoFormasPagamento";
  char called[64];
  std::snprintf(called, sizeof called, "%s()", exportName);
  if (GuardPaymentCapacity(called) == 0) return FinishQuery(kStatusFailure);
  LogCall(false, "função: %s(\"%.350s\")", exportName, answer);
  return FinishQuery(1);
}

int32_t VerificaFormasPagamentoEx(char* buffer, int32_t count) {
  // Emptied first, so the caller never sees an old list if the function ends early.
  if (buffer != nullptr) buffer[0] = '\0';
  LastError = 0;
  constexpr int kField = 58;
  const DeviceSnapshot& block = Block();
  const ParameterBlock& parameters = Parameters();
  char answer[kPaymentForms20ExLength + 64];
  size_t n = 0;
  uint64_t received = 0;
  // Each row has exactly 58 characters: 16 of name, two amounts of 20, the used mark and a comma.
  // The step n += kField relies on this, so a change in the format must also change kField.
  for (int i = 0; i < count; ++i, n += kField) {
    const PaymentMethodEntry& entry = parameters.paymentMethods.At(i);
    char name[24] = {};
    TakeField(name, sizeof name, entry.name);
    char total[48];
    TakeDigits(total, sizeof total, block.totals.paymentAmounts[i]);
    // The sum covers all count forms, including those without a name, and goes to
    // PaymentListClosingRows for the rows after the list.
    received += DigitValue(total);
    char last[48];
    TakeDigits(last, sizeof last, block.sale.paymentSlots[i].amount);
    // A form without a name is marked '0' even if the records show it as used.
    const bool used = name[0] != '\0' && PaymentFormUsed(block, i);
    FormatText(answer + n, kField + 1, "%-16.16s%020.20s%020.20s%c,", name, total, last,
               static_cast<int32_t>(used ? '1' : '0'));
  }
  PaymentListClosingRows(answer + n, kField, block, received);
  CopyList(buffer, answer);
  const char* exportName = count == 20 ? "ECF_Verifica20FormasPagamentoEx" : "ECF_VerificaFormasPagamentoEx";
  char called[64];
  std::snprintf(called, sizeof called, "%s()", exportName);
  if (GuardPaymentCapacity(called) == 0) return FinishQuery(kStatusFailure);
  LogCall(false, "função:  %s(\"%.1300s\")", exportName, answer);
  return FinishQuery(1);
}

int32_t VerificaTotalizadoresNaoFiscaisEx(char* buffer) {
  LastError = 0;
  char answer[kNamesExLength + 1];
  std::memset(answer, ' ', kNamesExLength);
  // Lays out 16 fields of 15 characters with commas at 15, 31 and so on up to 239; the last field
  // starts at 240 and the rest up to 300 stays blank.
  for (int k = 1; k <= 15; ++k) answer[16 * k - 1] = ',';
  answer[kNamesExLength] = '\0';
  const NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  const uint16_t online = frame_device::OnLineWord();
  // With the printer off line the word is 0, neither loop below runs and the fields stay blank.
  const int walked = online < NonFiscalTotalizerTable::kSlots ? online : NonFiscalTotalizerTable::kSlots;
  int placed = 0;
  for (int slot = 0; slot < walked && placed < 2; ++slot) {
    if (!SlotListed(table.At(slot))) continue;
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalSlots);
    if (p != 28 && p != 29) continue;
    char name[24];
    CutTotalizerName(slot, name, sizeof name);
    // Positions 28 and 29 go to the first two fields, at offsets 0 and 16. Only the name's own
    // characters are copied, without the NUL, so the blanks and commas around it remain.
    std::memcpy(answer + 16 * (p - 28), name, std::strlen(name));
    ++placed;
  }
  // This pass must come second: it writes all 15 characters of a field, so a totaliser whose
  // position is 0 or 1 replaces whatever the first pass put there.
  for (int slot = 0; slot < walked; ++slot) {
    const NonFiscalTotalizerEntry& entry = table.At(slot);
    if (!SlotListed(entry)) continue;
    const int32_t p = CnfIndexOfSlot(kLegendSourcePrinter, slot, 16);
    if (p < 0 || p >= 16) continue;
    char name[24];
    CutTotalizerName(slot, name, sizeof name);
    char text[32];
    // The sign takes one of the 15 characters, so a negative totaliser with a 15-character name
    // loses its last one in the cut below.
    FormatText(text, sizeof text, "%s%s", entry.sign == '-' ? "-" : "", name);
    char field[24];
    FormatText(field, sizeof field, "%-15.15s", text);
    // Position 2 fills offsets 32 to 46 and leaves the comma at 47 untouched.
    std::memcpy(answer + 16 * p, field, 15);
  }
  CopyFixed(buffer, answer, kNamesExLength);
  if (GuardPaymentCapacity("ECF_VerificaTotalizadoresNaoFiscaisEx()") == 0)
    return FinishQuery(kStatusFailure);
  LogCall(false, "função:  ECF_VerificaTotalizadoresNaoFiscaisEx(\"%.300s\")", answer);
  return FinishQuery(1);
}

int32_t ClicheProprietarioEx(char* buffer) {
  LastError = 0;
  char plain[kOwnerHeaderSize];
  OwnerHeaderText(plain, sizeof plain);
  char answer[408];
  // The header is padded with blanks or cut to exactly 400 characters, so the caller receives a
  // fixed length even for a short or empty header.
  FormatText(answer, sizeof answer, "%-400.400s", plain);
  CopyFixed(buffer, answer, 400);
  if (GuardPaymentCapacity("ECF_ClicheProprietarioEx()") == 0) return FinishQuery(kStatusFailure);
  LogCall(false, "função:  ECF_ClicheProprietarioEx(\"%.400s\")", answer);
  return FinishQuery(1);
}
