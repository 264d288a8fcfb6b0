// Sale-document core: the document state kept between calls, the start-of-document snapshot,
// and the steps every document operation shares (daylight saving, automatic Z, default names,
// the close of a document left open, the receipt openings, the close of a fiscal receipt with its
// footer) with the small shared operations.
#include "operations/sale/sale_document_core.h"

#include <cstdarg>
#include <cstring>

#include "device/device_facade.h"
#include "frame/connection_supervision.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

// Carries a sale document from one exported call to the next: the flags here hold what later calls
// need, and the record in DocumentData holds the printer's totals as they stood at the opening. A
// fiscal opening settles daylight saving and a due Z, then default names and leftover documents,
// and after that identifies the consumer, opens the receipt and stores the snapshot. A receipt
// close builds the footer, sends the command and empties the saved consumer ID. CurrentCommand is
// set before a printer command goes out, and FinishCommand turns the code left in LastError into
// the API return.
uint8_t CloseWhenPaid = 0;
uint8_t ClosingDocumentKind = 0;
uint32_t DocumentOptions = 0;
uint32_t AdditionalReceiptOption = 0;
int8_t CloseArgument = 2;
uint8_t AuthenticationPending = 0;
char ItemDescriptionExtension[kItemDescriptionExtensionSize] = {};
char UnitOfMeasure[kUnitOfMeasureLength + 1] = {};
uint8_t g_nulTerminateOutputs = 1;

namespace {

// The printer's refusal to leave daylight saving before one hour has passed.
constexpr int16_t kDaylightSavingTooSoon = 55;
// Win32 message-box bits: 4 gives Yes and No, 0x20 the question icon, 0x100 makes the second
// button the default, so a bare Enter means "keep waiting".
constexpr uint32_t kYesNoQuestionDefaultNo = 0x124;
constexpr int32_t kAnswerYes = 6;
constexpr int kMessageBoxTextSize = 512;

constexpr int32_t kPaymentFormSearchLimit = 20;
constexpr int32_t kReportPositions = 30;
// Compared with the failure counter in the settings; a counter at this value stops further legend
// checks by the receipt opening.
constexpr int32_t kLegendCheckGiveUp = 3;
// Size of the first copy of name and address; the tighter limits below are applied to that copy
// just before the identification, so both must stay below this value.
constexpr int kNameCopyLimit = 129;
constexpr int kNameLength = 30;
constexpr int kAddressLength = 79;
// Width of an amount text in the totals record. A 23-byte slot therefore keeps one zero byte at
// its end, while a 22-byte slot can be full with no NUL.
constexpr int kStoredAmountWidth = 22;

constexpr char kCashName[] = "DINHEIRO";
constexpr char kSangriaName[] = "SANGRIA";
constexpr char kSuprimentoName[] = "SUPRIMENTO";
constexpr char kReportName[] = "RELAT.GERENCIAL";

// Runs the reduction without date and time arguments. RunAutomaticZ passes the result on, and
// without a device it is 0, which stops the opening that asked for it.
int32_t DefaultDayClosing() {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return 0;
  CurrentCommand = kCommandZReduction;
  LastError = device->ReducaoZ();
  return FinishCommand();
}

DayClosingOperation g_dayClosing = &DefaultDayClosing;

// Only the low four bits count: a kind word of 0x10 means nothing is open, 0x12 means a document
// is.
bool DocumentOpen() {
  return (frame_device::OpenDocumentKind() & 0x0F) != 0;
}

// Reduces the printer's indicator to 0 or 1. A missing device or block reads as 0, the same as
// daylight saving being off.
uint8_t PrinterDaylightSaving() {
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->block != nullptr && device->block->clock.daylightSaving != 0 ? 1 : 0;
}

// Any non-zero setting counts as "on" here, a negative one too, so CheckDaylightSaving has to sort
// out negative settings before it calls this.
bool DaylightSavingAgrees() {
  const uint8_t indicator = PrinterDaylightSaving();
  return (indicator == 0 && Settings().options.daylightSavingSetting == 0) ||
         (indicator == 1 && Settings().options.daylightSavingSetting != 0);
}

// An amount text of the totals record into a stored slot: its 22 bytes, the rest zero.
void CopyAmount(char* slot, size_t width, const char* amount) {
  // Zeroing first clears the tail of a longer text left by an earlier document; the copy is
  // bounded by the slot as well as by the 22 source bytes.
  std::memset(slot, 0, width);
  std::memcpy(slot, amount, kStoredAmountWidth < width ? kStoredAmountWidth : width);
}

// The caller's table is an uninitialised local, so its bytes are zeroed before use. Clear has to
// come second, or the zeroing would wipe out whatever it sets.
void ClearNameTableTexts(NonFiscalTotalizerTable* table) {
  std::memset(table, 0, sizeof *table);
  table->Clear();
}

// Compares without regard to case after trimming, so "Dinheiro" padded with blanks counts as
// "DINHEIRO" and no second cash entry is programmed.
bool NameIs(const char* name, const char* wanted) {
  char trimmed[32];
  CopyTrimmedN(trimmed, name, static_cast<int32_t>(sizeof trimmed) - 1);
  return CompareNoCase(trimmed, wanted) == 0;
}

// The consumer ID as the identification takes it: at most 20 source characters, blanks,
// control characters and 8-bit characters dropped.
void FilterConsumerId(char* target, const char* id) {
  // The limit counts source characters, not kept ones: "123 456 789 012 345 678" is read up to the
  // blank after 345 and gives "123456789012345". The target needs 21 bytes, and a null ID gives an
  // empty text.
  int kept = 0;
  if (id != nullptr) {
    for (int i = 0; i < kConsumerIdLength && id[i] != '\0'; ++i) {
      // Plain char may be signed; without the cast an accented character would be negative, and
      // the range test would depend on the compiler's choice.
      const uint8_t c = static_cast<uint8_t>(id[i]);
      if (c >= '!' && c < 0x80) target[kept++] = id[i];
    }
  }
  target[kept] = '\0';
}

// Runs during static initialisation. It copies the current services, replaces one entry and puts
// the set back, so entries registered by others survive. The entry reads ClosingDocumentKind at
// the time of the call, not at registration.
const bool kClosingKindRegistered = [] {
  FrameServices services = CurrentFrameServices();
  services.closingDocumentKind = [] { return static_cast<int32_t>(ClosingDocumentKind); };
  SetFrameServices(services);
  return true;
}();

}  // namespace

// ---- the record's sale fields

SaleDocumentFields& SaleDocument() {
  // The packed structure is laid over the record's bytes, so writing through this reference
  // changes DocumentData at once, but its file only at the next store. The field offsets are a
  // file format, pinned by the header's assertions.
  return *reinterpret_cast<SaleDocumentFields*>(DocumentData.lateArea);
}

// Without a device, block or parameters it returns before touching the record, which then still
// holds the previous snapshot.
void TakeFiscalSnapshot() {
  SaleDocumentFields& fields = SaleDocument();
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->block == nullptr || device->parameters == nullptr) return;
  const TotalsRecord& totals = device->block->totals;
  const ParameterBlock& parameters = *device->parameters;
  char(*slots)[23] = fields.saleAccumulators;
  for (int i = 0; i < 3; ++i) std::memset(slots[i], 0, sizeof slots[i]);
  // The order is that of slots 3 to 12, not that of the printer's array: totalizer 1 comes before
  // totalizer 0. Slot 3 gets icmsTotalizers[1] and slot 5 gets icmsTotalizers[0]; reordering this
  // list would change what each stored slot means.
  const char* sources[10] = {totals.icmsTotalizers[1], totals.issTotalizers[1], totals.icmsTotalizers[0],
                             totals.issTotalizers[0],  totals.icmsTotalizers[2], totals.issTotalizers[2],
                             totals.icmsRateSum,       totals.issRateSum,        totals.icmsTotal,
                             totals.issTotal};
  for (int i = 0; i < 10; ++i) CopyAmount(slots[3 + i], sizeof slots[3 + i], sources[i]);
  for (int i = 0; i < kTaxPositions; ++i) {
    // Two code characters go into three zeroed bytes, which leaves a terminating NUL.
    std::memset(fields.icmsCodes[i], 0, sizeof fields.icmsCodes[i]);
    std::memcpy(fields.icmsCodes[i], parameters.icmsRates.indexCodes[i], 2);
    std::memset(fields.icmsRates[i], 0, sizeof fields.icmsRates[i]);
    std::memcpy(fields.icmsRates[i], parameters.icmsRates.rates[i], sizeof parameters.icmsRates.rates[i]);
    CopyAmount(fields.icmsBaseTotals[i], sizeof fields.icmsBaseTotals[i], totals.icmsRateTotals[i]);
    std::memset(fields.issCodes[i], 0, sizeof fields.issCodes[i]);
    std::memcpy(fields.issCodes[i], parameters.issRates.indexCodes[i], 2);
    std::memset(fields.issRates[i], 0, sizeof fields.issRates[i]);
    std::memcpy(fields.issRates[i], parameters.issRates.rates[i], sizeof parameters.issRates.rates[i]);
    CopyAmount(fields.issBaseTotals[i], sizeof fields.issBaseTotals[i], totals.issRateTotals[i]);
  }
  // Totalizers 0 to 2 went into the accumulators above, so these nine start at 3: group 0, k 0
  // reads index 3, and group 2, k 2 reads 3 + 6 + 2 = 11. The targets are 22 bytes wide, so a
  // reader must stop at the width and not rely on a NUL.
  for (int group = 0; group < 3; ++group) {
    for (int k = 0; k < 3; ++k) {
      CopyAmount(fields.icmsSpecialTotals[group][k], 22, totals.icmsTotalizers[3 + 3 * group + k]);
      CopyAmount(fields.issSpecialTotals[group][k], 22, totals.issTotalizers[3 + 3 * group + k]);
    }
  }
}

// The fiscal slots and totals are zeroed so that figures of an earlier fiscal receipt are not
// taken for this document's. The tax codes and rates are not touched and stay as the last fiscal
// snapshot left them.
void TakeNonFiscalSnapshot() {
  SaleDocumentFields& fields = SaleDocument();
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->block == nullptr) return;
  const TotalsRecord& totals = device->block->totals;
  CopyAmount(fields.saleAccumulators[0], 23, totals.nonFiscalDiscounts);
  CopyAmount(fields.saleAccumulators[1], 23, totals.nonFiscalSurcharges);
  CopyAmount(fields.saleAccumulators[2], 23, totals.nonFiscalCancellations);
  for (int i = 3; i < kSaleAccumulatorSlots; ++i) std::memset(fields.saleAccumulators[i], 0, 23);
  std::memset(fields.icmsBaseTotals, 0, sizeof fields.icmsBaseTotals);
  std::memset(fields.icmsSpecialTotals, 0, sizeof fields.icmsSpecialTotals);
  std::memset(fields.issBaseTotals, 0, sizeof fields.issBaseTotals);
  std::memset(fields.issSpecialTotals, 0, sizeof fields.issSpecialTotals);
}

namespace {

// The document-data record could not be written to its file: the operation goes on with the
// record in memory, and the log says so.
void LogDocumentDataNotWritten() {
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::DocumentData, name, sizeof name);
  FormatText(LogLine, sizeof LogLine, "%s %.260s", "ARQUIVO DE DADOS DOS DOCUMENTOS NAO GRAVADO:", name);
  WriteLogLine(LogLine);
}

// Adds only the log line: a result other than 1 still reaches the caller unchanged.
int32_t StoreDocumentDataLogged(const void* source, int32_t length, void* destination) {
  const int32_t result = StoreDocumentDataField(source, length, destination);
  if (result != 1) LogDocumentDataNotWritten();
  return result;
}

}  // namespace

int32_t StoreLastDocumentType(int32_t type) {
  const int32_t result = FrameStoreLastDocumentKind(type);
  if (result != 1) LogDocumentDataNotWritten();
  return result;
}

// Overwrites all 19 bytes, not just the first, because the field is fixed-width and can be full
// without a NUL.
int32_t ClearSavedConsumerId() {
  const uint8_t zeros[kSavedConsumerIdSize] = {};
  return StoreDocumentDataLogged(zeros, kSavedConsumerIdSize, SavedConsumerId());
}

// ---- shared steps

bool CheckDaylightSaving() {
  // With no device or an off-line printer the switch cannot be tried, and the answer is "go on";
  // the opening makes its own connection test later.
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || frame_device::OnLineWord() == 0) return true;
  // A negative setting leaves the printer's indicator alone. The switch is also skipped while a
  // document is open.
  if (Settings().options.daylightSavingSetting < 0 || DaylightSavingAgrees() || DocumentOpen()) return true;
  // Day states 1 and 3 allow the switch, state 0 only together with status flag 1. In any other
  // state, such as 2, where the automatic Z is due, the document goes ahead without it.
  const uint16_t dayState = frame_device::DayState();
  const bool switchAllowed = dayState == 1 || dayState == 3 || (dayState == 0 && frame_device::StatusFlag(1) == 1);
  if (!switchAllowed) return true;

  int16_t code = 0;
  const uint8_t indicator = PrinterDaylightSaving();
  if (indicator == 0 && Settings().options.daylightSavingSetting != 0) {
    CurrentCommand = kCommandDaylightSaving;
    code = device->EntraHorarioVerao();
  } else if (indicator == 1 && Settings().options.daylightSavingSetting == 0) {
    CurrentCommand = kCommandDaylightSaving;
    code = device->SaiHorarioVerao();
  }
  // The indicator is compared again after this refresh, and that comparison, not the command's
  // code, decides whether the switch took effect.
  RefreshPrinterDateTime();
  if (DaylightSavingAgrees()) {
    LogTextLine("Indicador de horário de Verão atualizado no ECF !!!");
    return true;
  }
  // Only the one-hour refusal is worth asking the operator about; any other failure lets the
  // document proceed with the old indicator.
  if (code != kDaylightSavingTooSoon) return true;

  char text[kMessageBoxTextSize];
  // The literal is converted to the character set of the connection before it is shown.
  CopyText(text, sizeof text, "ISO-8859-1", device->connection.charCode,
           "AGUARDANDO PASSAR UMA HORA PARA PROGRAMAR \r\n A SAÍDA DO HORÁRIO DE VERÃO. \r\n"
           "DESEJA CANCELAR A PROGRAMAÇÃO DE VERÃO HOJE E \r\nIMPRIMIR O CUPOM ???");
  // Yes prints the receipt now without the switch; any other answer, including a closed box, makes
  // the caller stop.
  if (ShowMessageBox(0, text, "HORARIO DE VERAO", kYesNoQuestionDefaultNo) == kAnswerYes) {
    LogTextLine("Operador pediu para cancelar verão hoje e imprimir cupom.");
    return true;
  }
  LogTextLine("Aguardando passar uma hora antes de sair do horário de verão.");
  return false;
}

void SetDayClosingOperation(DayClosingOperation operation) {
  g_dayClosing = operation != nullptr ? operation : &DefaultDayClosing;
}

// "Nothing due" and "day closed" both give 1, so a caller needs a single test: anything other than
// 1 ends the opening.
int32_t RunAutomaticZ() {
  if (frame_device::DayState() != 2 || Settings().options.autoZFlag == 0) return 1;
  LogAutomaticZ();
  return g_dayClosing();
}

// Works in order through cash payment form, non-fiscal totalizers and management report. A failed
// insertion of the payment form or of the whole totalizer table ends the run before the later
// steps.
int32_t EnsureDefaultNames() {
  // A document still open is closed before any table is programmed; the close code is not used
  // here.
  CloseOpenDocument();
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->parameters == nullptr) return 0;
  const ParameterBlock& parameters = *device->parameters;

  bool emptyFound = false;
  // Stops at the first empty entry or at the cash name, whichever comes first. With "CARTAO" at 0
  // and an empty entry at 1, cash is inserted; with all 20 entries taken by other names, nothing
  // is.
  for (int i = 0; i < kPaymentFormSearchLimit; ++i) {
    const char* name = parameters.paymentMethods.At(i).name;
    if (name[0] == '\0') {
      emptyFound = true;
      break;
    }
    if (NameIs(name, kCashName)) break;
  }
  if (emptyFound) {
    CurrentCommand = kCommandPaymentTable;
    const int16_t code = device->ProgramaFormaPagamento(kCashName, 0);
    if (code != 0) {
      LogFormattedLine(" Não consegui ainda inserir a forma de pagamento \"%s\"", kCashName);
      // Negative facade codes are folded into -20 for LastError, while positive ones stay; the
      // caller still gets the original code.
      LastError = code < 0 ? -20 : code;
      return code;
    }
  }

  // An empty first entry is taken as an empty table, and both names then go out in one command. A
  // name whose legend is not valid is left out, and with neither valid no command is sent.
  if (parameters.nonFiscalTotalizers.At(0).name[0] == '\0') {
    NonFiscalTotalizerTable table;
    ClearNameTableTexts(&table);
    if (SangriaLegendValid()) table.Add(kSangriaName, '-');
    if (SuprimentoLegendValid()) table.Add(kSuprimentoName, '+');
    if (table.count > 0) {
      CurrentCommand = kCommandNonFiscalTable;
      const int16_t code = device->ProgramaTabelaTotalizadoresNaoFiscais(&table);
      if (code != 0) {
        LogFormattedLine("Não consegui ainda inserir \"%s\"  \"%s\"", kSangriaName, kSuprimentoName);
        return code;
      }
    }
  }

  // Covers tables that already had entries but lack one of the two names: 29 goes with SANGRIA, 30
  // with SUPRIMENTO. The codes of these two commands are not examined, so a refusal does not hold
  // up the report step.
  if (FindCnfSlot(29) < 0 && SangriaLegendValid()) {
    CurrentCommand = kCommandNonFiscalTable;
    device->NomeiaTotalizadorNaoSujeitoIcms(kSangriaName, '-');
  }
  if (FindCnfSlot(30) < 0 && SuprimentoLegendValid()) {
    CurrentCommand = kCommandNonFiscalTable;
    device->NomeiaTotalizadorNaoSujeitoIcms(kSuprimentoName, '+');
  }

  if (IsMatrixPrinter()) return 0;
  // Index 0 among the 30 positions means that the report is already there. An empty first name, or
  // no such index, leads to the insertion below.
  if (device->parameters->managementReports.At(0).name[0] != '\0') {
    for (int position = 0; position < kReportPositions; ++position) {
      if (ReportIndexOfSlot(kLegendSourcePrinter, position, kReportPositions) == 0) return 0;
    }
  }
  CurrentCommand = kCommandReportTable;
  const int16_t code = device->NomeiaRelatorioGerencial(kReportName);
  if (code != 0) LogFormattedLine("Não consegui ainda inserir \"%s\"", kReportName);
  return code;
}

// The early returns send nothing and keep the consumer ID. Once the close command has gone out,
// the ID is emptied whatever code comes back.
int16_t FinishReceiptWithFooter(const char* text, int32_t closeArgument) {
  char footer[kFooterBufferSize];
  if (!BuildReceiptFooter(footer, sizeof footer)) return kFooterDoesNotFit;
  if (text != nullptr) {
    // The message joins the footer whole or not at all: nothing is sent when it does not fit.
    const size_t used = std::strlen(footer);
    const size_t length = std::strlen(text);
    // The extra 1 is the NUL: a footer of 100 characters and a message of 50 need 151 bytes. The
    // copy below takes that NUL along, so the joined text is terminated.
    if (used + length + 1 > sizeof footer) return kFooterDoesNotFit;
    std::memcpy(footer + used, text, length + 1);
  }
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return kMissingArgument;
  CurrentCommand = kCommandClose;
  const int16_t code = device->EncerraDocumento(footer, closeArgument);
  ClearSavedConsumerId();
  return code;
}

// CloseWhenPaid is reset on both paths, so a request made for this document cannot close the next
// one.
int32_t CloseOpenDocument() {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || !DocumentOpen()) {
    CloseWhenPaid = 0;
    return 0;
  }
  const uint16_t kind = frame_device::OpenDocumentKind();
  int16_t code = 0;
  // These four kinds close with an empty text; the others go through the footer, which also clears
  // the saved consumer ID.
  if (kind == 6 || kind == 8 || kind == 9 || kind == 14) {
    CurrentCommand = kCommandClose;
    code = device->EncerraDocumento("", CloseArgument);
  } else {
    code = FinishReceiptWithFooter("", CloseArgument);
  }
  CloseWhenPaid = 0;
  return code;
}

// The close is tried first even when the auto-cancel bit is set; the cancel is the fallback for a
// document that the close left open.
void FinishPendingReceipt() {
  DeviceFacade* device = frame_device::Device();
  if (device != nullptr && DocumentOpen()) {
    const int16_t code = FinishReceiptWithFooter("", CloseArgument);
    LastError = code;
    if (code != 0) FinishCommand();
  } else {
    LastError = 0;
  }
  // Phase and open state are read after the close attempt, since their earlier values would no
  // longer describe the document. Only phases 1 and 2 are cancelled.
  const uint16_t phase = frame_device::DocumentPhase();
  if (device != nullptr && DocumentOpen() && (DocumentOptions & kAutoCancelPendingReceipt) != 0 &&
      (phase == 1 || phase == 2)) {
    CurrentCommand = kCommandCancelReceipt;
    const int16_t code = device->CancelaCupom();
    if (code == 0) {
      ClearSavedConsumerId();
    } else {
      LastError = code;
      FinishCommand();
    }
    return;
  }
  LastError = 0;
}

// Daylight saving and the Z come first because both are settled outside a document, and either can
// end the call before any state of the new receipt is set.
int32_t OpenFiscalReceipt(const char* consumerId, const char* name, const char* address) {
  if (!CheckDaylightSaving()) return 0;
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;

  // Both texts belong to the next item sold, so leftovers from an earlier receipt must not reach
  // the first item of this one.
  ItemDescriptionExtension[0] = '\0';
  UnitOfMeasure[0] = '\0';
  LastError = 0;
  ClosingDocumentKind = 2;

  char id[kConsumerIdLength + 1];
  char consumerName[kNameCopyLimit + 1];
  char consumerAddress[kNameCopyLimit + 1];
  FilterConsumerId(id, consumerId);
  CopyBounded(consumerName, name, kNameCopyLimit);
  CopyBounded(consumerAddress, address, kNameCopyLimit);

  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || frame_device::OnLineWord() == 0) {
    WriteLogText("ERRO DE COMUNICAÇÃO");
    LastError = kCodePortError;
    return 0;
  }

  // The outcome never blocks the receipt. One failed check here sets the counter straight to 3, so
  // later openings skip the check (3 is not below 3) instead of repeating it for each receipt.
  if (Settings().start.legendCheckResult <= 0 && Settings().start.legendCheckFailures < kLegendCheckGiveUp) {
    Settings().start.legendCheckResult = CheckLegendConsistency(Settings().paths.legendIniPath);
    if (Settings().start.legendCheckResult <= 0) Settings().start.legendCheckFailures = kLegendCheckGiveUp;
  }

  EnsureDefaultNames();
  FinishPendingReceipt();
  // Drops errors left by the preparation steps; from here on LastError speaks for this opening
  // alone.
  LastError = 0;

  // Cuts the 129-character copies to what is sent: 30 characters of name and 79 of address.
  consumerName[kNameLength] = '\0';
  consumerAddress[kAddressLength] = '\0';
  // Identification precedes the opening command and is skipped when all three texts are empty or a
  // document is still open.
  if ((id[0] != '\0' || consumerName[0] != '\0' || consumerAddress[0] != '\0') && !DocumentOpen()) {
    CurrentCommand = kCommandIdentifyConsumer;
    const int16_t code = device->IdentificaConsumidor(id, consumerName, consumerAddress, 0);
    if (code != 0) {
      LastError = code;
      return FinishCommand();
    }
  }

  CurrentCommand = kCommandOpenReceipt;
  // Must be set before the command goes out, so that it already holds while the printer is working
  // on the opening.
  OpeningInProgress = 1;
  const int16_t code = device->AbreCupom();
  if (code != 0) {
    LastError = code;
    return FinishCommand();
  }

  // The field is written for every receipt, so that one opened without an ID never carries the
  // ID of an earlier receipt that was closed elsewhere. The printer has opened the receipt, so
  // the answer is the printer's: a record that cannot be written is only logged (the record in
  // memory serves the rest of the receipt).
  char stored[kSavedConsumerIdSize] = {};
  // The printer received up to 20 characters, but the record keeps 19: "12345678901234567890" is
  // stored without its last 0. A full field has no NUL, so readers must stop at its size.
  std::memcpy(stored, id, strnlen(id, kSavedConsumerIdSize));
  bool written = StoreDocumentDataField(stored, kSavedConsumerIdSize, SavedConsumerId()) == 1;
  UpdateDocumentCounters();
  // Taken only after the printer accepted the opening, so a refused one leaves the previous
  // document's figures in place.
  TakeFiscalSnapshot();
  // The store stands before the && on purpose: were written tested first, a failed ID store would
  // skip writing the snapshot.
  written = StoreDocumentDataField(nullptr, 0, nullptr) == 1 && written;
  if (!written) LogDocumentDataNotWritten();
  LastError = 0;
  AuthenticationPending = 0;
  return FinishCommand();
}

int32_t OpenNonFiscalReceipt(const char* index) {
  CloseOpenDocument();
  FinishPendingReceipt();
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return kMissingArgument;
  CurrentCommand = kCommandOpenNonFiscal;
  // At most two characters are parsed, so "05" selects totalizer 5; a null index selects 0.
  const int16_t code = device->AbreRecebimentoNaoFiscal(index != nullptr ? ParseIntN(index, 2) : 0);
  // The raw facade code is returned without FinishCommand, so the mapping to an API result is left
  // to the caller. The record is untouched on failure.
  if (code != 0) return code;
  TakeNonFiscalSnapshot();
  StoreDocumentDataField(nullptr, 0, nullptr);
  ClearSavedConsumerId();
  return 0;
}

// ---- small shared operations

int32_t ZAUTO(const char* flag) {
  const bool missing = flag == nullptr || flag[0] == '\0';
  // The blank stands in for a missing argument in the log line only; missing decides the branch.
  const char c = missing ? ' ' : flag[0];
  if (MuteCallLog == 0) LogFormattedLine("função:  ECF_ZAUTO(\"%c\")", c);
  if (c == 'S' || c == 's') {
    Settings().options.autoZFlag = 1;
  } else if (c == 'N' || c == 'n') {
    Settings().options.autoZFlag = 0;
  } else if (!missing) {
    // Any other character as the Zaut key reads it: its low four bits ("1" on, "0" off).
    Settings().options.autoZFlag = static_cast<uint8_t>(c) & 0x0F;
  } else {
    // Reached only with a null or empty argument; the automatic Z setting keeps its former value.
    LastError = -4;
    LogFormattedLine("ERRO:  CODIGO 4  =  %s", "TIPO DE PARÂMETRO INVÁLIDO - Informar \"S\" ou \"N\"");
    return FinishQuery(kApiRefused);
  }
  LastError = 0;
  return FinishQuery(1);
}

int32_t SetNulTerminatedOutput(int32_t flag) {
  g_nulTerminateOutputs = flag != 0 ? 1 : 0;
  return 1;
}

int32_t ReportFunctionUnavailable(int32_t flag) {
  // The flag affects LastError alone; the return value is the same either way.
  LastError = flag != 0 ? kNotOffered : 0;
  return kApiNotOffered;
}

// Covers the variables of this module only: the sale fields inside DocumentData and the registered
// closing-kind service stay as they are.
void ResetSaleDocumentCoreForTests() {
  CloseWhenPaid = 0;
  ClosingDocumentKind = 0;
  DocumentOptions = 0;
  AdditionalReceiptOption = 0;
  CloseArgument = 2;
  AuthenticationPending = 0;
  std::memset(ItemDescriptionExtension, 0, sizeof ItemDescriptionExtension);
  std::memset(UnitOfMeasure, 0, sizeof UnitOfMeasure);
  g_nulTerminateOutputs = 1;
  g_dayClosing = &DefaultDayClosing;
}
