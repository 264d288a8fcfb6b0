// The MFD reports and non-fiscal documents. A management report is named with its index tag
// after a 13-column title and opened by the index the legend tables map to a printer position;
// the step-by-step non-fiscal receipt reuses the receipt operations, since the printer takes the
// same commands in both documents.
#include "operations/documents/mfd_reports.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/legend_tables.h"
#include "link/serial_port_stream.h"
#include "operations/documents/document_steps.h"
#include "operations/documents/mfd_receipt_operations.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/operation_log.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/text_helpers.h"

// Names, opens, fills and lists management reports, reads the fiscal memory and handles linked
// vouchers and stepwise non-fiscal receipts. LastOpenedReport links the report calls: OpenReport
// stores the index asked for, and UseReport reopens that report when no document is open. Steps
// that need the printer call Ready first, send through Run and map LastError at the end; where a
// second readiness test follows the command, the command's code is saved around it. The receipt
// exports add their own call line and checks, then run receipt operations muted.
uint8_t LastOpenedReport = 0;

using documents::FirstOf;
using documents::Muted;
using documents::Ready;
using documents::Refuse;
using documents::Run;
using documents::Take;

namespace {

// Fifteen characters, the same length as a 13-column title with its two-character tag.
constexpr char kReportOneTitle[] = "RELAT.GERENCIAL";
constexpr int kTitleColumns = 13;
constexpr int kLaidOutTextSize = 10000;
constexpr int kReportEntries = 30;
constexpr int kReportEntryWidth = 20;
constexpr int32_t kLastWasMemoryReading = 7;
// The last-document type word of the document-state record after a reversal voucher, and its
// copy-state word when a second copy may be replaced by a reprint.
constexpr uint16_t kLastWasReversalVoucher = 4;
constexpr uint16_t kCopyByReprint = 2;

char Shown(const char* text) {
  return text != nullptr && text[0] != '\0' ? text[0] : ' ';
}

bool IsMatrix() {
  return IsMatrixPrinter();
}

const ParameterBlock* Parameters() {
  return frame_device::Parameters();
}

// The document-state words the reprint and the second copy look at (register L bit 8).
uint16_t DocumentStateWord(int n) {
  // Without a device or its block the word reads 0, which matches neither document-state value
  // tested here, so callers take their ordinary path.
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->block != nullptr ? device->block->documentState.counts[n] : 0;
}

// The printer's report title at a position (its first 13 or 15 characters as the table keeps
// them), without trailing blanks.
void ReportTitle(char* title, size_t size, int32_t position) {
  // The title stays empty when there are no parameters or the position is negative.
  title[0] = '\0';
  const ParameterBlock* parameters = Parameters();
  if (parameters != nullptr && position >= 0) {
    CopyBounded(title, parameters->managementReports.At(position).name, static_cast<int32_t>(size - 1));
  }
}

int32_t OpenReport(const char* index) {
  // Checked before the call line, so a stop here answers 0 and leaves no call line.
  if (!CheckDaylightSaving()) return 0;
  LogExportCallLine(RowOf(ExportRow::kECF_AbreRelatorioGerencialMFD), {TextArgument(index)});
  if (index == nullptr) return Refuse(4, "ERRO: CODIGO 4  =  INDICE NÃO PODE SER NULL");
  int32_t answer = 0;
  DsrFailed = 0;
  if (!Ready(0, &answer)) return answer;
  const int32_t n = ParseIntN(index, 4);
  if (n >= 31) return Refuse(105, "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL EXCEDE 30");
  LastError = EnsureDefaultNames();
  FinishPendingReceipt();
  // Stored before the index is resolved, so it holds the last index asked for even if the opening
  // fails afterwards.
  LastOpenedReport = static_cast<uint8_t>(n);
  char title[32];
  // Indexes below 2 use the fixed title; the others need a slot in the legend tables.
  if (n < 2) {
    Take(title, sizeof title, kReportOneTitle, sizeof title - 1);
  } else {
    const int32_t slot = FindReportSlot(n);
    if (slot < 0) return Refuse(41, "ERRO:  CODIGO 41  =  INDICE DO RELATÓRIO GERENCIAL NÃO PROGRAMADO");
    ReportTitle(title, sizeof title, slot);
  }
  // Run after the index has been accepted, so a wrong index does not close the day. A result other
  // than 1 goes back to the caller unchanged.
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;
  Run(kCommandOpenReport, [&](DeviceFacade& d) { return d.AbreRelatorioGerencial(title); });
  if (LastError != 0 && std::strcmp(title, kReportOneTitle) == 0) {
    // The printer may hold the report under another name: the position the index maps to.
    const int32_t slot = FindReportSlot(n < 1 ? 1 : n);
    // Index 0 is looked up as 1. Without a slot the code of the first attempt stays in LastError.
    if (slot >= 0) {
      ReportTitle(title, sizeof title, slot);
      Run(kCommandOpenReport, [&](DeviceFacade& d) { return d.AbreRelatorioGerencial(title); });
    }
  }
  if (LastError != 0) return FinishCommand();
  ClearSavedConsumerId();
  StampLocalTime();
  AuthenticationPending = 0;
  return FinishCommand();
}

// Text laid out for the printer and sent as command 25 with the given send attempts; the code.
int32_t SendReportText(const char* text, int32_t attempts, int32_t* answer) {
  std::unique_ptr<char[]> laidOut(new char[kLaidOutTextSize]);
  // A text that cannot be laid out never reaches the printer, and -1 tells the caller to return
  // the prepared answer.
  if (!FormatTextForPrinter(laidOut.get(), kLaidOutTextSize, text != nullptr ? text : "")) {
    LastError = -4;
    *answer = FinishQuery(kApiRefused);
    return -1;
  }
  // The attempts setting is shared by the link, so it is changed just for this command and put
  // back at once.
  const int32_t kept = Settings().link.sendAttempts;
  Settings().link.sendAttempts = attempts;
  Run(kCommandText, [&](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(laidOut.get()); });
  Settings().link.sendAttempts = kept;
  return LastError;
}

int32_t UseReport(const char* text) {
  int32_t answer = 0;
  if (!Ready(0, &answer)) return answer;
  if (!documents::DocumentOpen()) {
    char index[8];
    // An earlier index 7 gives "07"; with none recorded, report "01" is opened.
    std::snprintf(index, sizeof index, "%02d", LastOpenedReport != 0 ? LastOpenedReport % 100 : 1);
    // The reason for a failed opening is not passed on as the result: the caller gets the status
    // error.
    if (Muted([&] { return OpenReport(index); }) != 1) return FinishQuery(kApiStatusError);
  }
  if (SendReportText(text, 2, &answer) < 0) return answer;
  // Ready may change LastError, and the answer must reflect how the text was received.
  const int32_t code = LastError;
  if (!Ready(0, &answer)) return answer;
  LastError = code;
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// A date argument of the MFD readings: 6 to 8 characters into "dd/mm/yyyy".
bool MfdReadingDate(char* output, const char* date) {
  // The length rule excludes "01/02/2024", which has ten characters; "010224" and "01022024" pass
  // on to the formatter. The date must not be null, which MemoryReading makes sure of.
  const size_t length = std::strlen(date);
  if (length < 6 || length > 8) return false;
  char copy[12];
  Take(copy, sizeof copy, date, 8);
  return FormatSlashedDate(output, copy) == 1;
}

int32_t MemoryReading(ExportRow row, bool byDate, bool paper, const char* first, const char* last,
                      const char* type) {
  // A muted call skips both the daylight-saving check and the call line here; a paper reading
  // still makes the check further down.
  if (MuteCallLog == 0) {
    if (!CheckDaylightSaving()) return 0;
    LogCallLine("função:  %s(\"%.10s\",\"%.10s\",\"%c\")", RowOf(row).name, ShownText(first), ShownText(last),
                Shown(type));
  }
  char start[12];
  char end[12];
  const char* from = first;
  const char* to = last;
  // Just the dates are checked and rewritten. Reduction limits go to the device as the caller gave
  // them.
  if (byDate) {
    if (first == nullptr) return Refuse(52, "ERRO: CODIGO  52 =  DATA INICIAL NÃO PODE SER NULL");
    if (last == nullptr) return Refuse(53, "ERRO: CODIGO  53 =  DATA FINAL NÃO PODE SER NULL");
    if (!MfdReadingDate(start, first)) return Refuse(52, "ERRO:  CODIGO 52  =  DATA INICIAL INVÁLIDA");
    if (!MfdReadingDate(end, last)) return Refuse(53, "ERRO:  CODIGO 53  =  DATA FINAL INVÁLIDA");
    from = start;
    to = end;
  }
  if (paper && !CheckDaylightSaving()) return 0;
  // An open document and a pending receipt are dealt with first, so the reading does not start
  // inside them.
  CloseOpenDocument();
  FinishPendingReceipt();
  const char t = FirstOf(type);
  // 'S' or 's' gives 0; any other letter, or a missing type, gives 1.
  const int32_t flag = t == 'S' || t == 's' ? 0 : 1;
  const int32_t command = byDate ? kCommandMemoryByDate : kCommandMemoryByReduction;
  if (paper) {
    Run(command, [&](DeviceFacade& d) { return d.LeituraMemoriaFiscal(from, to, flag); });
  } else {
    // The serial reading also passes the result file's path, and unlike the paper one it leaves
    // the last-document type unchanged.
    Run(command, [&](DeviceFacade& d) {
      return d.LeituraMemoriaFiscalSerial(Settings().paths.resultFilePath, from, to, flag, 0);
    });
  }
  if (LastError == 0) {
    if (paper) StoreLastDocumentType(kLastWasMemoryReading);
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t SecondCopy() {
  LastError = 0;
  int32_t answer = 0;
  if (!Ready(0, &answer)) return answer;
  Run(kCommandSecondCopy, [](DeviceFacade& d) { return d.SegundaViaNaoFiscalVinculado(); });
  // The command's acceptance is not enough: the DSR signal is tested as well, and its failure
  // turns a success into a status error.
  if (LastError == 0 && TestDsrSignal(1) < 1) {
    LogTextLine("ERRO: impressora não respondeu");
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  const int32_t code = LastError;
  if (!Ready(0, &answer)) return answer;
  LastError = code;
  // The reprint is tried just after a refused second copy and when the state word allows it. Its
  // code then replaces the refusal in LastError.
  if (LastError != 0 && DocumentStateWord(1) == kCopyByReprint) {
    Run(kCommandReprint, [](DeviceFacade& d) { return d.Command27(); });
  }
  return FinishCommand();
}

int32_t ReverseVoucher() {
  int32_t answer = 0;
  if (!Ready(0, &answer)) return answer;
  // The device gets an empty text; the consumer data of the calling export do not reach this
  // point.
  Run(kCommandOpenReversalVoucher, [](DeviceFacade& d) { return d.EstornoNaoFiscalVinculado(""); });
  if (LastError == 0) {
    StampLocalTime();
    DsrFailed = 0;
  }
  return FinishCommand();
}

}  // namespace

void ResetMfdReportsForTests() {
  LastOpenedReport = 0;
}

// ---- management reports

int32_t NomeiaRelatorioGerencialMFD(const char* index, const char* title) {
  // The title is checked against the printer's table first, then matched to the legends in memory,
  // then sent. The legend file is rewritten last, and not at all when the printer refuses the
  // name.
  char titleText[31];
  Take(titleText, sizeof titleText, title, 30);
  LogExportCallLine(RowOf(ExportRow::kECF_NomeiaRelatorioGerencialMFD),
                    {TextArgument(index), TextArgument(title)});
  if (IsMatrix()) {
    LogTextLine("função:  ECF_NomeiaRelatorioGerencialMFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  if (index == nullptr) return Refuse(4, "ERRO: CODIGO 4  =  INDICE NÃO PODE SER NULL");
  if (title == nullptr) return Refuse(4, "ERRO: CODIGO 4  =  LEGENDA NÃO PODE SER NULL");
  const ParameterBlock* parameters = Parameters();
  if (parameters == nullptr || parameters->managementReports.At(0).name[0] == '\0') {
    // A table without report 1 gets it first.
    Run(kCommandReportTable, [](DeviceFacade& d) { return d.NomeiaRelatorioGerencial(kReportOneTitle); });
    if (LastError < 0) LastError = -41;
    // If the first entry cannot be programmed the call ends, and the wanted title is not tried.
    if (LastError != 0) return FinishCommand();
  } else {
    LastError = 0;
  }
  // Loaded before the comparison below, which searches and changes these tables in memory.
  LoadLegendSections(Settings().paths.legendIniPath);
  const int32_t n = ParseIntN(index, 4);
  char tag[3] = {};
  if (!MakeLegendIndexTag(n, tag)) {
    return Refuse(105, "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL DEVE FICAR ENTRE 02 E 29");
  }
  const size_t length = std::strlen(titleText);
  // Measured before trimming, so trailing blanks count: ten letters and four blanks are refused.
  if (length < 1 || length > static_cast<size_t>(kTitleColumns)) {
    return Refuse(4, "ERRO: CODIGO 4  =  LEGENDA EXECE TAMANHO MÁXIMO (MAX=13)");
  }
  char wanted[31];
  TrimRight(wanted, titleText);
  // Fetched again, since the table command above may have changed what the parameters hold.
  parameters = Parameters();
  for (int i = 0; parameters != nullptr && i < parameters->managementReports.count; ++i) {
    const char* name = parameters->managementReports.At(i).name;
    // The first empty name ends the printer's table; entries after it are not compared.
    if (name[0] == '\0') break;
    char head[kTitleColumns + 1];
    CopyBounded(head, name, kTitleColumns);
    TrimRight(head, head);
    // The tag stands at positions 13 and 14 counted from 0, so a name shorter than 15 characters
    // cannot carry one.
    const bool sameTag = std::strlen(name) >= kTitleColumns + 2 && name[kTitleColumns] == tag[0] &&
                         name[kTitleColumns + 1] == tag[1];
    // Titles are compared without regard to case. The same title and tag is a repeat and ends with
    // a notice, the same title under another tag is refused with 105, and another title under this
    // tag is refused with 6.
    if (CompareNoCase(head, wanted) == 0) {
      if (sameTag) {
        LogTextLine("AVISO: IGNORADO PORQUE TITULO JÁ PROGRAMADO!");
        return FinishCommand();
      }
      return Refuse(105, "ERRO:  CODIGO 105  =  TITULO JÁ PROGRAMADO");
    }
    if (sameTag) return Refuse(6, "ERRO:  CODIGO 6  =  JÁ EXISTE UM TITULO COM O ÍNDICE INFORMADO");
  }
  // The [GERENCIAL] legends, when the file defines any.
  bool changed = false;
  if (CnfLegendTable[0].name[0] != '\0' || ReportLegendTable[0].name[0] != '\0') {
    int free = -1;
    bool found = false;
    for (int i = 0; i < kLegendEntries; ++i) {
      LegendEntry& entry = ReportLegendTable[i];
      // The first empty entry is remembered for a new legend, and the search goes on because a
      // matching title may follow it.
      if (entry.name[0] == '\0') {
        if (free < 0) free = i;
        continue;
      }
      char legend[sizeof entry.name];
      TrimRight(legend, entry.name);
      if (CompareNoCase(legend, wanted) != 0) continue;
      found = true;
      // An equal index leaves changed false, which avoids rewriting the file for nothing.
      if (entry.index != n) {
        entry.index = static_cast<int8_t>(n);
        changed = true;
      }
    }
    // With no match and no empty entry the legend is not added, and the printer is still
    // programmed.
    if (!found && free >= 0) {
      CopyBounded(ReportLegendTable[free].name, wanted, sizeof ReportLegendTable[free].name - 1);
      ReportLegendTable[free].index = static_cast<int8_t>(n);
      changed = true;
    }
  }
  char name[kTitleColumns + 3];
  // The title is padded to 13 columns so that the tag falls where the search above looks for it:
  // "CAIXA" gets eight blanks and then its two tag characters, 15 in all.
  std::snprintf(name, sizeof name, "%-13.13s%c%c", wanted, tag[0], tag[1]);
  Run(kCommandReportTable, [&](DeviceFacade& d) { return d.NomeiaRelatorioGerencial(name); });
  if (LastError != 0) {
    if (LastError < 0) LastError = -41;
    return FinishCommand();
  }
  if (changed) {
    // Notices are switched off around the two rewrites and on again afterwards; a return between
    // these lines would leave them off.
    LegendNoticeEnabled = 0;
    RewriteLegendSections(kLegendKindCnf, Settings().paths.legendIniPath);
    RewriteLegendSections(kLegendKindReports, Settings().paths.legendIniPath);
    LegendNoticeEnabled = 1;
    if (LastError < 0) LastError = -41;
  }
  return FinishCommand();
}

int32_t AbreRelatorioGerencialMFD(const char* index) {
  return OpenReport(index);
}

int32_t UsaRelatorioGerencialMFD(const char* text) {
  LogExportCallLine(RowOf(ExportRow::kECF_UsaRelatorioGerencialMFD), {TextArgument(text)});
  return UseReport(text);
}

int32_t UsaRelatorioGerencialMFDTEF(const char* text) {
  LogExportCallLine(RowOf(ExportRow::kECF_UsaRelatorioGerencialMFDTEF), {TextArgument(text)});
  int32_t answer = 0;
  // Tested outside the muted run, so a printer that is not ready answers before any nested work
  // starts.
  if (!Ready(0, &answer)) return answer;
  return Muted([&] { return UseReport(text); });
}

int32_t AbreRelatorioGerencial() {
  LastError = 0;
  if (!CheckDaylightSaving()) return 0;
  LogCallLine("função:  ECF_AbreRelatorioGerencial()");
  if (documents::OffLine("ECF_AbreRelatorioGerencial")) return FinishQuery(0);
  int32_t answer = 0;
  if (!Ready(0, &answer)) return answer;
  // Index "01" selects the fixed title, and muting keeps the line of the MFD opening out of the
  // log.
  return Muted([] { return OpenReport("01"); });
}

int32_t EnviarTextoCNF(const char* text) {
  LogExportCallLine(RowOf(ExportRow::kECF_EnviarTextoCNF), {TextArgument(text)});
  if (documents::OffLine("ECF_EnviarTextoCNF")) return FinishQuery(0);
  int32_t answer = 0;
  // Flag 1 keeps DsrFailed as it stands, where flag 0 would clear it before the test.
  if (!Ready(1, &answer)) return answer;
  if (!documents::DocumentOpen()) {
    if (!CheckDaylightSaving()) return 0;
    EnsureDefaultNames();
    LastError = 0;
    if (!documents::DocumentOpen()) {
      if (!CheckDaylightSaving()) return 0;
      const int32_t closing = RunAutomaticZ();
      // Both the automatic Z and the opening must answer 1; otherwise their own result is returned
      // and the text is not sent.
      if (closing != 1) return closing;
      const int32_t opened = Muted([] { return OpenReport("01"); });
      if (opened != 1) return opened;
      LastOpenedReport = 1;
      StampLocalTime();
    }
  }
  // Sent with one attempt, where UseReport allows two.
  if (SendReportText(text, 1, &answer) < 0) return answer;
  const int32_t code = LastError;
  // Written out instead of calling Ready because this failure leaves kCodePortError, not
  // kCodeNoReply.
  if (CheckDeviceReady(1) < 1) {
    LogTextLine("ERRO: impressora com erro");
    LastError = kCodePortError;
    return FinishQuery(kApiStatusError);
  }
  LastError = code;
  if (LastError == 0) {
    AuthenticationPending = 0;
  } else {
    DsrFailed = 0;
  }
  // A refused text answers -27, not the mapped code of its refusal.
  return LogPrinterError(LastError == 0 ? 1 : kApiStatusError);
}

int32_t VerificaRelatorioGerencialProgMFD(char* reports) {
  // A failed check is logged and the listing goes on with the tables as they are.
  if (CheckLegendConsistency(Settings().paths.legendIniPath) < 0) {
    LogTextLine("ERRO NO PROCESSAMENTO DO ARQUIVO VELTRANOX.INI");
  }
  char text[kReportEntries * kReportEntryWidth + 1];
  // Every entry starts as 19 blanks and a comma, so a report that is not programmed still holds
  // its place. The entry of index 5 has k 4 and begins at offset 80.
  for (int k = 0; k < kReportEntries; ++k) {
    std::memset(text + k * kReportEntryWidth, ' ', kReportEntryWidth - 1);
    text[k * kReportEntryWidth + kReportEntryWidth - 1] = ',';
  }
  text[kReportEntries * kReportEntryWidth] = '\0';
  const ParameterBlock* parameters = Parameters();
  for (int slot = 0; parameters != nullptr && slot < kReportEntries; ++slot) {
    const char* name = parameters->managementReports.At(slot).name;
    if (name[0] == '\0') continue;
    // Entries are placed by their index, not by their slot in the printer, so the order in which
    // reports were named does not show.
    const int32_t k = ReportIndexOfSlot(kLegendSourcePrinter, slot, kReportEntries);
    if (k < 0 || k >= kReportEntries) continue;
    const bool tagged =
        std::strlen(name) >= kTitleColumns + 2 &&
        (name[kTitleColumns] == '#' || name[kTitleColumns] == '-' || name[kTitleColumns] == '_');
    char entry[40];
    // A k of 1 to 28 stands for indexes 2 to 29. Their tag is left out, while the other entries
    // show up to 15 characters of the name.
    if (tagged && k >= 1 && k <= 28) {
      std::snprintf(entry, sizeof entry, "%02d%-13.13s", static_cast<int>(k + 1), name);
    } else {
      std::snprintf(entry, sizeof entry, "%02d%-15.15s", static_cast<int>(k + 1), name);
    }
    // Position 13 of the entry is position 11 of the name, after the two index digits. A '#' there
    // ends the text, and the blanks already laid down fill the rest.
    if (k == 0 && std::strlen(entry) > 13 && entry[13] == '#') entry[13] = '\0';
    // An entry has at most 17 characters, so the comma at position 19 survives, and no NUL is
    // copied into the list.
    std::memcpy(text + k * kReportEntryWidth, entry, std::strlen(entry));
  }
  if (reports != nullptr) {
    // The caller needs room for 600 bytes, or 601 when a NUL is asked for. The list is written
    // before the capacity test below, so it is filled even when the answer is an error.
    std::memcpy(reports, text, kReportEntries * kReportEntryWidth);
    if (g_nulTerminateOutputs != 0) reports[kReportEntries * kReportEntryWidth] = '\0';
  }
  LogCallLine("função:  ECF_VerificaRelatorioGerencialProgMFD(\"%.600s\")", text);
  const CapacityRecord* capacities = frame_device::Capacities();
  if (capacities != nullptr && capacities->ManagementReportCapacity != 0) return FinishQuery(1);
  LogTextLine("ERRO DE COMUNICAÇÃO - ECF_VerificaRelatorioGerencialProgMFD().");
  LastError = kCodePortError;
  return FinishQuery(kApiStatusError);
}

// ---- fiscal-memory readings

int32_t LeituraMemoriaFiscalDataMFD(const char* start, const char* end, const char* type) {
  // The first flag chooses dates over reductions, the second paper over the serial reading; the
  // four exports are the four combinations.
  return MemoryReading(ExportRow::kECF_LeituraMemoriaFiscalDataMFD, true, true, start, end, type);
}
int32_t LeituraMemoriaFiscalReducaoMFD(const char* first, const char* last, const char* type) {
  return MemoryReading(ExportRow::kECF_LeituraMemoriaFiscalReducaoMFD, false, true, first, last, type);
}
int32_t LeituraMemoriaFiscalSerialDataMFD(const char* start, const char* end, const char* type) {
  return MemoryReading(ExportRow::kECF_LeituraMemoriaFiscalSerialDataMFD, true, false, start, end, type);
}
int32_t LeituraMemoriaFiscalSerialReducaoMFD(const char* first, const char* last, const char* type) {
  return MemoryReading(ExportRow::kECF_LeituraMemoriaFiscalSerialReducaoMFD, false, false, first, last, type);
}

// ---- the linked voucher

int32_t AbreComprovanteNaoFiscalVinculadoMFD(const char* form, const char* value, const char* coo,
                                             const char* consumerId, const char* name, const char* address) {
  LogExportCallLine(RowOf(ExportRow::kECF_AbreComprovanteNaoFiscalVinculadoMFD),
                    {TextArgument(form), TextArgument(value), TextArgument(coo), TextArgument(consumerId),
                     TextArgument(name), TextArgument(address)});
  // Just form, value and coo go on; the consumer's ID, name and address are logged and not used.
  return FinishQuery(Muted([&] { return AbreComprovanteNaoFiscalVinculado(form, value, coo); }));
}

int32_t ReimpressaoNaoFiscalVinculadoMFD() {
  LogExportCallLine(RowOf(ExportRow::kECF_ReimpressaoNaoFiscalVinculadoMFD), {});
  int32_t answer = 0;
  if (!Ready(0, &answer)) return answer;
  // The word tells whether the last document was a reversal voucher, which has its own reprint
  // command.
  if (DocumentStateWord(0) == kLastWasReversalVoucher) {
    Run(kCommandReprintReversalVoucher, [](DeviceFacade& d) { return d.Command53(); });
  } else {
    Run(kCommandReprintCreditVoucher, [](DeviceFacade& d) { return d.ReimpressaoNaoFiscalVinculado(); });
  }
  if (LastError == 0) {
    StampLocalTime();
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t SegundaViaNaoFiscalVinculadoMFD() {
  LogExportCallLine(RowOf(ExportRow::kECF_SegundaViaNaoFiscalVinculadoMFD), {});
  return SecondCopy();
}

int32_t SegundaViaCNFV() {
  // Written even inside another operation.
  LogTextLine("função:  ECF_SegundaViaCNFV()");
  return Muted([] { return SecondCopy(); });
}

int32_t EstornoNaoFiscalVinculadoMFD(const char* consumerId, const char* name, const char* address) {
  LogExportCallLine(RowOf(ExportRow::kECF_EstornoNaoFiscalVinculadoMFD),
                    {TextArgument(consumerId), TextArgument(name), TextArgument(address)});
  return ReverseVoucher();
}

int32_t CancelamentoCNFV(const char*) {
  LogCallLine("função:  ECF_CancelamentoCNFV() - valor do arg ignorado");
  // Muted has no effect on the work itself: this is the same reversal as
  // EstornoNaoFiscalVinculadoMFD.
  return Muted([] { return ReverseVoucher(); });
}

// ---- the non-fiscal receipt step by step

int32_t AbreRecebimentoNaoFiscalMFD(const char* consumerId, const char* name, const char* address) {
  LastError = 0;
  if (!CheckDaylightSaving()) return 0;
  LogExportCallLine(RowOf(ExportRow::kECF_AbreRecebimentoNaoFiscalMFD),
                    {TextArgument(consumerId), TextArgument(name), TextArgument(address)});
  if (documents::OffLine("ECF_AbreRecebimentoNaoFiscalMFD")) return FinishQuery(0);
  if (!CheckDaylightSaving()) return 0;
  EnsureDefaultNames();
  LastError = 0;
  // The ID keeps its characters above the blank in 7-bit ASCII.
  char id[40] = "";
  if (consumerId != nullptr) {
    int out = 0;
    // At most 39 characters are read, and blanks and accented characters are dropped: "12 345-6"
    // becomes "12345-6".
    for (int i = 0; i < 39 && consumerId[i] != '\0'; ++i) {
      const unsigned char c = static_cast<unsigned char>(consumerId[i]);
      if (c > ' ' && c < 0x80) id[out++] = static_cast<char>(c);
    }
    id[out] = '\0';
  }
  char nameText[80];
  char addressText[120];
  Take(nameText, sizeof nameText, name, 79);
  Take(addressText, sizeof addressText, address, 119);
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;
  // The three texts are cut to 20, 30 and 79 characters, after the ID's blanks are gone so that
  // they take no room. A shorter text keeps its own earlier NUL.
  id[20] = '\0';
  nameText[30] = '\0';
  addressText[79] = '\0';
  // The consumer is sent before the receipt is opened, and not at all when the three texts are
  // empty.
  if (id[0] != '\0' || nameText[0] != '\0' || addressText[0] != '\0') {
    Run(kCommandIdentifyConsumer,
        [&](DeviceFacade& d) { return d.IdentificaConsumidor(id, nameText, addressText, 0); });
  }
  if (!IsMatrix()) {
    // The MFD printer's command 20 takes no totaliser: the entries name theirs.
    LastError = static_cast<int16_t>(OpenNonFiscalReceipt(nullptr));
    NonFiscalStepMode = 1;
  } else {
    // On a matrix printer no receipt is opened here, so the answer rests on the consumer command,
    // or on the cleared LastError when none was sent.
    NonFiscalStepMode = 0;
  }
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t EfetuaRecebimentoNaoFiscalMFD(const char* index, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_EfetuaRecebimentoNaoFiscalMFD),
                    {TextArgument(index), TextArgument(value)});
  if (documents::OffLine("ECF_EfetuaRecebimentoNaoFiscalMFD")) return FinishQuery(0);
  if (index == nullptr) return Refuse(70, "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL");
  if (value == nullptr) return Refuse(4, "ERRO: CODIGO 4 =  VALOR NÃO PODE SER NULL");
  // Set here as well, because the opening leaves it at 0 on a matrix printer. It must precede the
  // call below, which may read it.
  NonFiscalStepMode = 1;
  return FinishQuery(Muted([&] { return RecebimentoNaoFiscal(index, value, ""); }));
}

int32_t AcrescimoItemNaoFiscalMFD(const char* item, const char* kind, const char* type, const char* value) {
  LogCallLine("função:  ECF_AcrescimoItemNaoFiscalMFD(\"%.3s\",\"%c\",\"%c\",\"%.14s\")", ShownText(item),
              Shown(kind), Shown(type), ShownText(value));
  return FinishQuery(Muted([&] { return AcrescimoDescontoItemMFD(item, kind, type, value); }));
}

int32_t CancelaAcrescimoNaoFiscalMFD(const char* item, const char* kind) {
  // Written even inside another operation.
  LogFormattedLine("função:  ECF_CancelaAcrescimoNaoFiscalMFD(\"%.3s\",\"%c\")", ShownText(item),
                   Shown(kind));
  // The two arguments change places: this export takes the item first, the receipt operation the
  // kind.
  return Muted([&] { return CancelaAcrescimoDescontoItemMFD(kind, item); });
}

int32_t CancelaItemNaoFiscalMFD(const char* item) {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaItemNaoFiscalMFD), {TextArgument(item)});
  return FinishQuery(Muted([&] { return CancelaItemGenerico(item); }));
}

int32_t SubTotalizaRecebimentoMFD() {
  LogCallLine("função:  ECF_SubTotalizaRecebimentoMFD()");
  // The operation behind it sends no printer command, so this step succeeds without touching the
  // receipt.
  return FinishQuery(Muted([] { return SubTotalizaCupomMFD(); }));
}

int32_t AcrescimoDescontoSubtotalRecebimentoMFD(const char* kind, const char* type, const char* value) {
  LogCallLine("função:  ECF_AcrescimoDescontoSubtotalRecebimentoMFD(\"%c\",\"%c\",\"%.14s\")", Shown(kind),
              Shown(type), ShownText(value));
  return FinishQuery(Muted([&] { return AcrescimoDescontoSubtotalMFD(kind, type, value); }));
}

int32_t CancelaAcrescimoDescontoSubtotalRecebimentoMFD(const char* kind) {
  LogFormattedLine("função:  ECF_CancelaAcrescimoDescontoSubtotalRecebimentoMFD(\"%c\")", Shown(kind));
  return Muted([&] { return CancelaAcrescimoDescontoSubtotalMFD(kind); });
}

int32_t TotalizaRecebimentoMFD() {
  LogCallLine("função:  ECF_TotalizaRecebimentoMFD()");
  return FinishQuery(Muted([] { return TotalizaCupomMFD(); }));
}

int32_t IniciaFechamentoRecebimentoNaoFiscalMFD(const char* kind, const char* type, const char* surcharge,
                                                const char* discount) {
  LogCallLine("função:  ECF_IniciaFechamentoRecebimentoNaoFiscalMFD(\"%c\",\"%c\",\"%.14s\",\"%.14s\")",
              Shown(kind), Shown(type), ShownText(surcharge), ShownText(discount));
  return FinishQuery(Muted([&] { return IniciaFechamentoCupomMFD(kind, type, surcharge, discount); }));
}

int32_t FechaRecebimentoNaoFiscalMFD(const char* message) {
  LogExportCallLine(RowOf(ExportRow::kECF_FechaRecebimentoNaoFiscalMFD), {TextArgument(message)});
  // Set before the closing operation runs, so that it finds the kind in place.
  ClosingDocumentKind = 3;
  return FinishQuery(Muted([&] { return TerminaFechamentoCupom(message); }));
}

int32_t CancelaRecebimentoNaoFiscalMFD(const char* consumerId, const char* name, const char* address) {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaRecebimentoNaoFiscalMFD),
                    {TextArgument(consumerId), TextArgument(name), TextArgument(address)});
  // The consumer data are logged and not passed on; the cancellation is that of a receipt.
  return Muted([] { return CancelaCupom(); });
}
