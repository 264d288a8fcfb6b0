// Day control and printer-state operations. The day closing is the operation the automatic Z of
// the document openings and of the movement-date query runs, installed when the library loads.
#include "operations/documents/day_control.h"

#include <cstring>

#include "exports/export_table.h"
#include "frame/connection_supervision.h"
#include "frame/legend_tables.h"
#include "operations/documents/document_steps.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"

using documents::Muted;
using documents::Run;
using documents::Take;

namespace {

// Opens and closes the fiscal day and answers queries about the printer, the library and the
// functions not offered. The day operations run other operations under Muted, so one call line
// covers the nested work. LastError carries the outcome between steps, and FinishQuery or
// FinishCommand turns it into the answer, so a step that may overwrite it without belonging to the
// result has it saved and put back around it. FechamentoDoDia is handed over at load time, which
// makes it run inside document openings as well as by direct call.
constexpr uint8_t kReportOrReadingKind = 8;
constexpr int32_t kLastWasConfiguration = 13;
// A mask, not a bit position: when no opening is under way, an ST1 of 0x42 is reported as 0x40.
constexpr int32_t kSt1OpeningBit = 2;

// From the library's load on, the automatic Z closes the day through FechamentoDoDia.
[[maybe_unused]] const bool g_dayClosingInstalled = (SetDayClosingOperation(&FechamentoDoDia), true);

int32_t NotOffered(const char* line) {
  LogTextLine(line);
  LastError = kNotOffered;
  return FinishQuery(kApiNotOffered);
}

}  // namespace

// ---- the day

int32_t AberturaDoDia(const char* value, const char* form) {
  LastError = 0;
  LogExportCallLine(RowOf(ExportRow::kECF_AberturaDoDia), {TextArgument(value), TextArgument(form)});
  char valueText[15];
  Take(valueText, sizeof valueText, value, 14);
  char formText[40];
  Take(formText, sizeof formText, form, 39);
  if (documents::DocumentOpen()) documents::CloseDocument();

  // A positive legendCheckResult from an earlier call is trusted and the file is not read again.
  // Otherwise one check runs, and the failure count ends at 1 if it still gives zero or less. A
  // failed check does not stop the opening.
  Settings().start.legendCheckFailures = 0;
  if (Settings().start.legendCheckResult <= 0) {
    Settings().start.legendCheckResult = CheckLegendConsistency(Settings().paths.legendIniPath);
    if (Settings().start.legendCheckResult <= 0) ++Settings().start.legendCheckFailures;
  }

  if (ParseAmount(valueText) > 0) {
    const int32_t supplied = Muted([&] { return Suprimento(valueText, formText); });
    // A supply that fails ends the call here, before the X reading and the date refresh.
    if (supplied != 1) return FinishQuery(supplied);
  }
  const int32_t reading = Muted([] { return LeituraX(); });
  UpdateDocumentCounters();
  // The refresh may set LastError, and the caller must see the code that stood after the reading
  // and the counters.
  const int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  return FinishQuery(reading);
}

int32_t FechamentoDoDia() {
  LastError = 0;
  LogExportCallLine(RowOf(ExportRow::kECF_FechamentoDoDia), {});
  if (!CheckDaylightSaving()) return 0;
  EnsureDefaultNames();
  const int32_t reduced = Muted([] { return ReducaoZ("", ""); });
  return FinishQuery(reduced);
}

int32_t FechaRelatorioXouZ() {
  LastError = 0;
  // The call line is written even inside another operation.
  LogTextLine("função:  ECF_FechaRelatorioXouZ()");
  // Set before the close and also when no document is open.
  ClosingDocumentKind = kReportOrReadingKind;
  if (documents::DocumentOpen()) documents::CloseDocument();
  const int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  // 1 even when the close was refused: the calling programs rely on it.
  return FinishQuery(1);
}

int32_t ImprimeConfiguracoesImpressora() {
  LastError = 0;
  LogTextLine("função:  ECF_ImprimeConfiguracoesImpressora()");
  Run(kCommandParameterReading, [](DeviceFacade& d) { return d.ImprimeConfiguracoesImpressora(); });
  // A refused printout leaves the recorded document type as it was.
  if (LastError == 0) StoreLastDocumentType(kLastWasConfiguration);
  return FinishCommand();
}

// ---- printer state

int32_t VerificaImpressoraLigada() {
  LastError = 0;
  LogExportCallLine(RowOf(ExportRow::kECF_VerificaImpressoraLigada), {});
  DeviceFacade* device = frame_device::Device();
  bool answered = device != nullptr && device->RefreshStatus();
  if (!answered) {
    // One second try, made while RecordsValidWord is not zero. A missing device gets none and goes
    // straight to kCodePortError.
    if (device != nullptr && frame_device::RecordsValidWord() != 0) answered = device->RefreshStatus();
    if (!answered) LastError = kCodePortError;
  }
  LogFormattedLine("ECF: %s", answered ? "Ligado !!" : "Desligado !!");
  return answered ? 1 : 0;
}

int32_t RetornoImpressora(int32_t* ack, int32_t* st1, int32_t* st2) {
  // The error check and FinishQuery may change both marks. They are put back at the end, so asking
  // for the status does not disturb an opening or an item cancellation under way.
  const uint8_t opening = OpeningInProgress;
  const uint8_t cancelMark = ItemCancelMark;
  // Without a device the three outputs are left unwritten.
  if (frame_device::Device() == nullptr) return 0;
  int32_t a = 0, s1 = 0, s2 = 0;
  int32_t r = CheckCommunicationError(&a, &s1, &s2);
  // The bit of value 2 reports an opening that did not end well, only while it is under way.
  if (OpeningInProgress == 0) s1 &= ~kSt1OpeningBit;
  if (s2 != 0) r = kApiStatusError;
  if (ack != nullptr) *ack = a;
  if (st1 != nullptr) *st1 = s1;
  if (st2 != nullptr) *st2 = s2;
  if (MuteCallLog == 0) {
    LogFormattedLine("função:  ECF_RetornoImpressora(0x%X,0x%X,0x%X)", a, s1, s2);
  }
  // The mapped result is dropped: the answer is built from LastError and the on-line word, so r
  // counts just through its effect here.
  FinishQuery(r);
  OpeningInProgress = opening;
  ItemCancelMark = cancelMark;
  if (LastError >= kCodePortError) return 0;
  return frame_device::OnLineWord() != 0 ? 1 : 0;
}

// ---- the library

int32_t ResetaImpressora() {
  // The call line is written even inside another operation; closing the port and the reset
  // are the export's.
  LogTextLine("função:  ECF_ResetaImpressora() - fechando a porta e liberando a DLL!");
  LastError = 0;
  return FinishQuery(1);
}

int32_t VersaoDll(char* version) {
  LastError = 0;
  constexpr size_t kVersionShown = 9;
  char shown[kVersionShown + 1] = {};
  size_t n = 0;
  const char* text = Settings().start.libraryVersionText;
  // The array bound is tested too, since the text may fill it without a NUL. Blanks are skipped
  // before counting: "1.0 2" gives "1.02".
  for (size_t i = 0; i < sizeof Settings().start.libraryVersionText && text[i] != '\0' && n < kVersionShown;
       ++i) {
    if (text[i] != ' ') shown[n++] = text[i];
  }
  if (version != nullptr) {
    // Only n bytes are written, so a short version leaves the rest of the caller's buffer as it
    // was unless a NUL is asked for.
    std::memcpy(version, shown, n);
    if (g_nulTerminateOutputs != 0) version[n] = '\0';
  }
  LogCallLine("função:  ECF_VersaoDll(\"%.9s\")", shown);
  return FinishQuery(1);
}

// ---- not offered

int32_t AbreBilhetePassagem() {
  return NotOffered("função:  ECF_AbreBilhetePassagem(...)  inválida no ECF");
}

int32_t ContadorBilhetePassagem(char*) {
  return NotOffered("função:  ECF_ContadorBilhetePassagem(...) inválida no ECF");
}

int32_t ImpressaoCarne() {
  return NotOffered("função:  ECF_ImpressaoCarne(...) - inválida no ECF");
}

int32_t ImprimeDepartamentos() {
  return NotOffered("função:  ECF_ImprimeDepartamentos () - inválida no ECF");
}

int32_t InfoBalanca() {
  return NotOffered("função:  ECF_InfoBalanca (...) - inválida no ECF");
}

int32_t DadosSintegra() {
  LogTextLine("função:  ECF_DadosSintegra() - função não disponível");
  // NotOffered is not used here because it would set LastError to kNotOffered.
  LastError = 0;
  return FinishQuery(kApiNotOffered);
}
