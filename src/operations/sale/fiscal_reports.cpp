// Fiscal reports of the older command set: the readings, the Z reduction with the snapshot it
// writes before the command and has stored after it, and the management report 01.
#include "operations/sale/fiscal_reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "device/device_facade.h"
#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/fiscalfiles/rfd_after_z.h"
#include "operations/fiscalfiles/sibling_results.h"
#include "operations/operation_log.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

uint8_t ManagementReportOpened = 0;

namespace {

// Last-document types of the document data.
constexpr int32_t kLastWasXReading = 4;
constexpr int32_t kLastWasMemoryReading = 7;

constexpr uint16_t kManagementReportKind = 8;
// The complete (not simplified) fiscal-memory reading.
constexpr int32_t kCompleteReading = 1;
constexpr int32_t kNoFileOptions = 0;
// The facade's marker for "no daylight-saving character" in the Z command.
constexpr int32_t kNoSummerCharacter = -1;

constexpr int kDateLookedAt = 30;
constexpr int kDateTextSize = 11;  // "dd/mm/yyyy" and a NUL
constexpr int kZArgumentLength = 15;
constexpr int kDateTimeBeforeLength = 16;
constexpr int kLaidOutTextSize = 10000;
constexpr int kCaptureNameSize = 260;

constexpr int32_t kMatrixCounterLimit = 9999;
constexpr int32_t kMfdCounterLimit = 999999;
constexpr int kStatusRefreshTries = 3;
constexpr int kOnLineTries = 2;

// Management report 01 of the MFD printers.
constexpr char kReportOneTitle[] = "RELAT.GERENCIAL";

constexpr char kProgressTitle[] = "DUVRA - REDUCAO Z";

// An argument refused: its "ERRO:" line, LastError -code and FinishQuery(kApiRefused).
int32_t Refuse(int32_t code, const char* line) {
  LogTextLine(line);
  LastError = -code;
  return FinishQuery(kApiRefused);
}

// The off-line answer: the "ERRO DE COMUNICAÇÃO" line, LastError kCodePortError, FinishQuery(0).
int32_t OffLine(const char* name) {
  FormatText(LogLine, sizeof LogLine, "ERRO DE COMUNICAÇÃO - %s: impressora desligada ou sem comunicação", name);
  WriteLogLine(LogLine);
  LastError = kCodePortError;
  return FinishQuery(0);
}

// The readiness refusal of the management report: LastError kCodeNoReply, FinishQuery(kApiStatusError).
int32_t NotReady() {
  LogTextLine("ERRO: impressora com erro");
  LastError = kCodeNoReply;
  return FinishQuery(kApiStatusError);
}

bool DocumentOpen() { return (frame_device::OpenDocumentKind() & 0x0F) != 0; }

// A facade call under a command number; its code as a signed 16-bit value into LastError.
template <typename Call>
int32_t Run(int32_t command, Call call) {
  if (command != 0) CurrentCommand = command;
  DeviceFacade* device = frame_device::Device();
  LastError = device != nullptr ? static_cast<int16_t>(call(*device)) : kCodePortError;
  return LastError;
}

// The steps before every reading: close what is left open.
void CloseBeforeReading() {
  CloseOpenDocument();
  FinishPendingReceipt();
}

// Both dates of a fiscal-memory reading checked and converted; 1, or the refusal's answer
// (in *answer).
bool CheckReadingDates(const char* startDate, const char* endDate, char* start, char* end, int32_t* answer) {
  if (startDate == nullptr) {
    *answer = Refuse(52, "ERRO: CODIGO  52 =  DATA INICIAL NÃO PODE SER NULL");
    return false;
  }
  if (endDate == nullptr) {
    *answer = Refuse(53, "ERRO: CODIGO  53 =  DATA FINAL NÃO PODE SER NULL");
    return false;
  }
  if (ReadingDate(start, startDate) != 1) {
    *answer = Refuse(52, "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA");
    return false;
  }
  if (ReadingDate(end, endDate) != 1) {
    *answer = Refuse(53, "ERRO:  CODIGO 53  = DATA FINAL INVÁLIDA");
    return false;
  }
  return true;
}

// A printed fiscal-memory reading (command 17 or 18) and what a successful one leaves.
int32_t PrintedMemoryReading(int32_t command, const char* start, const char* end) {
  if (!CheckDaylightSaving()) return 0;
  CloseBeforeReading();
  Run(command, [&](DeviceFacade& d) { return d.LeituraMemoriaFiscal(start, end, kCompleteReading); });
  if (LastError == 0) {
    StoreLastDocumentType(kLastWasMemoryReading);
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

// A fiscal-memory reading into the result file (the facade picks 17 or 18 by the texts).
int32_t MemoryReadingToFile(const char* start, const char* end) {
  Run(0, [&](DeviceFacade& d) {
    return d.LeituraMemoriaFiscalSerial(Settings().paths.resultFilePath, start, end, kCompleteReading,
                                        kNoFileOptions);
  });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// ---- the Z reduction's pieces

ReductionFileServices g_reductionFiles = {&CaptureDetailMemory, &GenerateRfdAfterZ};

// A counter slot's digits plus one, zero-filled to width, 1 again above the limit.
void AdvanceCounter(char* slot, int width, int32_t limit) {
  int64_t value = ParseInt64N(slot, kCounterSlotSize - 1) + 1;
  if (value > limit) value = 1;
  char text[32];  // room for any width and value
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  CopyBounded(slot, text, kCounterSlotSize - 1);
}

// The printer's CRZ as the counters record holds it (empty without a device).
void PrinterReductionCounter(char* crz) {
  DeviceFacade* device = frame_device::Device();
  crz[0] = '\0';
  if (device == nullptr || device->block == nullptr) return;
  CopyBounded(crz, device->block->counters.Slot(kCrzSlot), kCounterSlotSize - 1);
}

// The snapshot the reduction leaves for the queries of the new day: the device's areas with
// CRZ and COO as they stand after the Z. The remembered CRZ (before the increment) into crz.
// It carries the Z's own mark and the mark of a valid reduction, without which the stored Z
// snapshot would be taken for a broken one and rebuilt at the next start.
void BuildReductionSnapshot(DeviceSnapshot* snapshot, int32_t limit, char* crz) {
  CopyDeviceSnapshot(snapshot, frame_device::Device());
  CopyBounded(crz, snapshot->counters.Slot(kCrzSlot), kCounterSlotSize - 1);
  AdvanceCounter(snapshot->counters.Slot(kCrzSlot), 4, limit);
  AdvanceCounter(snapshot->counters.Slot(kCooSlot), 6, limit);
  SetSnapshotZMarker(snapshot, 1);
  SetSnapshotValidMarker(snapshot, 0, 1);
}

// The printer's date and time before the reduction: its last reported clock text.
void DateTimeBefore(char* text) {
  DeviceFacade* device = frame_device::Device();
  text[0] = '\0';
  if (device == nullptr || device->block == nullptr) return;
  CopyBounded(text, device->block->clock.dateTime, kDateTimeBeforeLength);
}

void Progress(bool shown, bool show, const char* text) {
  if (!shown || TheDevice == nullptr) return;
  TheDevice->ShowProgress(show, kProgressTitle, text, -1);
}

// Management report 01 opened the way its own operation opens it: default names, a document
// left open finished, the automatic Z, then command 43. 1, or the refusal's answer.
int32_t OpenReportOne() {
  const uint8_t outerMute = MuteCallLog;
  MuteCallLog = 1;
  if (!CheckDaylightSaving()) {
    MuteCallLog = outerMute;
    return 0;
  }
  if (CheckDeviceReady(0) != 1) return NotReady();
  EnsureDefaultNames();
  FinishPendingReceipt();
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;
  Run(kCommandOpenReport, [](DeviceFacade& d) { return d.AbreRelatorioGerencial(kReportOneTitle); });
  if (LastError != 0) {
    // The printer may hold report 01 under another name: the position legend 1 maps to.
    const int32_t slot = FindReportSlot(1);
    const ParameterBlock* parameters = frame_device::Parameters();
    if (slot >= 0 && parameters != nullptr) {
      char title[32];
      CopyBounded(title, parameters->managementReports.At(slot).name, sizeof title - 1);
      Run(kCommandOpenReport, [&](DeviceFacade& d) { return d.AbreRelatorioGerencial(title); });
    }
    if (LastError != 0) return FinishCommand();
  }
  ClearSavedConsumerId();
  StampLocalTime();
  AuthenticationPending = 0;
  LastError = 0;
  return FinishCommand();
}

}  // namespace

int32_t ReadingDate(char* output, const char* date) {
  output[0] = '\0';
  if (date == nullptr) return -2;
  char looked[kDateLookedAt + 1];
  CopyBounded(looked, date, kDateLookedAt);
  return FormatSlashedDate(output, looked) == 1 ? 1 : -2;
}

void SetReductionFileServices(const ReductionFileServices& services) {
  g_reductionFiles.captureDetailMemory =
      services.captureDetailMemory != nullptr ? services.captureDetailMemory : &CaptureDetailMemory;
  g_reductionFiles.generateRfdAfterZ =
      services.generateRfdAfterZ != nullptr ? services.generateRfdAfterZ : &GenerateRfdAfterZ;
}

void ResetFiscalReportsForTests() {
  ManagementReportOpened = 0;
  SetReductionFileServices({nullptr, nullptr});
}

// ---- readings

int32_t LeituraX() {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraX), {});
  if (!CheckDaylightSaving()) return 0;
  CloseBeforeReading();
  Run(kCommandXReading, [](DeviceFacade& d) { return d.LeituraX(); });
  if (LastError == 0) {
    StoreLastDocumentType(kLastWasXReading);
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t LeituraXSerial() {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraXSerial), {});
  CloseBeforeReading();
  Run(0, [](DeviceFacade& d) { return d.LeituraXSerial(Settings().paths.resultFilePath, kNoFileOptions); });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t LeituraMemoriaFiscalData(const char* startDate, const char* endDate) {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraMemoriaFiscalData),
                    {TextArgument(startDate), TextArgument(endDate)});
  char start[kDateTextSize];
  char end[kDateTextSize];
  int32_t answer = 0;
  if (!CheckReadingDates(startDate, endDate, start, end, &answer)) return answer;
  return PrintedMemoryReading(kCommandMemoryByDate, start, end);
}

int32_t LeituraMemoriaFiscalReducao(const char* first, const char* last) {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraMemoriaFiscalReducao),
                    {TextArgument(first), TextArgument(last)});
  return PrintedMemoryReading(kCommandMemoryByReduction, first, last);
}

int32_t LeituraMemoriaFiscalSerialData(const char* startDate, const char* endDate) {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraMemoriaFiscalSerialData),
                    {TextArgument(startDate), TextArgument(endDate)});
  char start[kDateTextSize];
  char end[kDateTextSize];
  int32_t answer = 0;
  if (!CheckReadingDates(startDate, endDate, start, end, &answer)) return answer;
  CloseBeforeReading();
  return MemoryReadingToFile(start, end);
}

int32_t LeituraMemoriaFiscalSerialReducao(const char* first, const char* last) {
  LogExportCallLine(RowOf(ExportRow::kECF_LeituraMemoriaFiscalSerialReducao),
                    {TextArgument(first), TextArgument(last)});
  if (!CheckDaylightSaving()) return 0;
  CloseBeforeReading();
  return MemoryReadingToFile(first, last);
}

// ---- the Z reduction

int32_t ReducaoZ(const char* date, const char* time) {
  const bool matrix = IsMatrixPrinter();
  const int32_t limit = matrix ? kMatrixCounterLimit : kMfdCounterLimit;
  char dateTimeBefore[kDateTimeBeforeLength + 1];
  DateTimeBefore(dateTimeBefore);

  LogExportCallLine(RowOf(ExportRow::kECF_ReducaoZ), {TextArgument(date), TextArgument(time)});
  char dateText[kZArgumentLength + 1];
  char timeText[kZArgumentLength + 1];
  CopyBounded(dateText, date, kZArgumentLength);
  CopyBounded(timeText, time, kZArgumentLength);

  DeviceFacade* device = frame_device::Device();
  bool onLine = false;
  for (int i = 0; i < kOnLineTries && !onLine; ++i) {
    onLine = device != nullptr && frame_device::OnLineWord() != 0 && device->RefreshStatus();
  }
  if (!onLine) return OffLine("ECF_ReducaoZ");

  EnsureDefaultNames();
  FinishPendingReceipt();

  // The snapshot goes to its file before the printer is asked to reduce: without it the
  // library could not answer for the closed day, so no file means no reduction.
  std::unique_ptr<DeviceSnapshot> snapshot(new DeviceSnapshot());
  std::memset(snapshot.get(), 0, sizeof(DeviceSnapshot));
  char crzBefore[kCounterSlotSize];
  BuildReductionSnapshot(snapshot.get(), limit, crzBefore);
  UpdateDataFileNames();
  char temporaryName[kDataFileNameSize];
  DataFilePath(ZReportFile::PendingZSnapshot, temporaryName, sizeof temporaryName);
  if (!HasReductionStem() || !WriteSnapshotFile(temporaryName, *snapshot)) {
    LogTextLine("ERRO NA CRIAÇÃO DO ARQUIVO QUE ARMAZENARÁ OS DADOS DA REDUÇÃO Z");
    return -8;
  }
  snapshot.reset();

  char slashedDate[kDateTextSize] = "";
  if (dateText[0] != '\0' && ReadingDate(slashedDate, dateText) != 1) {
    return Refuse(177, "ERRO:  CODIGO 177  = DATA INVÁLIDA");
  }

  Run(kCommandZReduction, [&](DeviceFacade& d) { return d.ReducaoZ(slashedDate, timeText, kNoSummerCharacter); });
  RefreshPrinterDateTime();

  const bool windowShown = !matrix;
  if (windowShown) {
    Progress(true, true, "Atualizando Totais...");
    bool refreshed = false;
    for (int i = 0; i < kStatusRefreshTries && !refreshed; ++i) refreshed = device->RefreshStatus();
    device->ReadStatus();
  }

  char crzAfter[kCounterSlotSize];
  PrinterReductionCounter(crzAfter);
  const bool counterChanged = std::strcmp(crzAfter, crzBefore) != 0;
  if (LastError == 0 || counterChanged) {
    Progress(windowShown, true, "Validando Redução!");
    StoreReductionSnapshot(temporaryName, Settings().start.storedReductionCounter);
  }

  if (device->block != nullptr && device->block->clock.daylightSaving == 0 &&
      Settings().options.daylightSavingSetting > 0) {
    Progress(windowShown, true, "Habilitando Verão!");
    const int32_t kept = LastError;
    device->EntraHorarioVerao();
    LastError = kept;
  }

  RefreshPrinterDateTime();
  const int32_t answer = FinishCommand();
  const int32_t keptError = LastError;
  Progress(windowShown, false, "");

  char captureName[kCaptureNameSize];
  g_reductionFiles.captureDetailMemory(captureName, sizeof captureName);
  if (Settings().options.rfdEnabled != 0 && counterChanged)
    g_reductionFiles.generateRfdAfterZ(dateTimeBefore);

  Settings().start.legendCheckFailures = 0;
  if (Settings().start.legendCheckResult <= 0) {
    Settings().start.legendCheckResult = CheckLegendConsistency(Settings().paths.legendIniPath);
    if (Settings().start.legendCheckResult <= 0) ++Settings().start.legendCheckFailures;
  }
  LastError = keptError;
  return answer;
}

// ---- the management report

int32_t RelatorioGerencial(const char* text) {
  LogExportCallLine(RowOf(ExportRow::kECF_RelatorioGerencial), {TextArgument(text)});
  if (frame_device::OnLineWord() == 0) return OffLine("ECF_RelatorioGerencial");
  if (CheckDeviceReady(0) != 1) return NotReady();
  if (!DocumentOpen()) {
    if (!CheckDaylightSaving()) return 0;
    EnsureDefaultNames();
  }

  LastError = 0;
  const bool reportOpen = DocumentOpen() && frame_device::OpenDocumentKind() == kManagementReportKind;
  if (DocumentOpen() && !reportOpen) {
    // Another document is left open: it is closed before report 01 is opened. Should the close
    // fail, the opening's refusal is the answer: the text never goes into that document.
    Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
    CloseWhenPaid = 0;
    FinishPendingReceipt();
  }
  if (!reportOpen) {
    const int32_t opened = OpenReportOne();
    MuteCallLog = 0;
    if (opened != 1) return opened;
    ManagementReportOpened = 1;
  }

  std::unique_ptr<char[]> laidOut(new char[kLaidOutTextSize]);
  if (!FormatTextForPrinter(laidOut.get(), kLaidOutTextSize, text != nullptr ? text : "")) {
    LastError = -4;
    return FinishQuery(kApiRefused);
  }
  const int32_t attempts = Settings().link.sendAttempts;
  Settings().link.sendAttempts = 1;
  Run(kCommandText, [&](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(laidOut.get()); });
  Settings().link.sendAttempts = attempts;

  if (CheckDeviceReady(0) != 1) return NotReady();
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t FechaRelatorioGerencial() {
  LogExportCallLine(RowOf(ExportRow::kECF_FechaRelatorioGerencial), {});
  DeviceFacade* device = frame_device::Device();
  if (CheckDeviceReady(0) < 1) {
    LogTextLine("ERRO: impressora com erro");
    if (device != nullptr) device->EncerraDocumento(static_cast<int32_t>(CloseArgument));
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  ClosingDocumentKind = kManagementReportKind;
  Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
  if (LastError == 0) {
    AuthenticationPending = 0;
    ManagementReportOpened = 0;
  }
  CloseWhenPaid = 0;
  const int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  return FinishCommand();
}
