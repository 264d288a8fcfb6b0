// The dot-matrix identification: the reads that load a printer's data after the connection (status,
// fiscal data, mechanism data), the model and mechanism table, the capacities and the firmware
// version, the re-reading after a reconnection, and the clock and local time helpers.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/matrix_transaction_records.h"
#include "records/device_snapshot.h"
#include "support/deadline.h"
#include "support/process_helpers.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

std::atomic<uint8_t> IdentifyRunning{0};
std::atomic<uint8_t> ReloadRunning{0};

namespace {

constexpr uint32_t kReentryPauseMs = 200;
constexpr uint32_t kLinkLockWaitMs = 10000;
constexpr int kLineChecks = 10;
constexpr uint32_t kLineCheckPauseMs = 500;
constexpr uint32_t kStatusReadWaitMs = 20000;
constexpr uint32_t kStatusReadRetryPauseMs = 100;

constexpr char kStatusRead[] = "\x1B.28}";
constexpr char kFamilyProbe[] = "\x1B.28B}";
constexpr char kExtendedStatusProbe[] = "\x1B.28W}";
constexpr char kPrintOptions[] = "\x1B.50NNSN}";

constexpr uint16_t kPaymentMethodCapacity = 10;
constexpr uint16_t kNonFiscalTotalizerCapacity = 30;
constexpr uint16_t kRateCapacity = 15;
constexpr int kUserTextLength = 20;
constexpr int kModelCheckAt = 4;
constexpr int kModelCheckLength = 8;
constexpr int32_t kModel6400 = 6400;
// The R-4200 family's firmware without the extended status read.
constexpr uint16_t kFirmwareWithoutExtendedStatus = 0x10;

// PrintingRecord: the mechanism maker at 0, the mechanism at 13, the technology at 24, the
// settings words at 354 and 356 (inside the record's unused tail) and the flags 314..320.
constexpr size_t kMakerAt = 0;
constexpr size_t kMakerSize = 13;
constexpr size_t kMechanismAt = 13;
constexpr size_t kMechanismSize = 11;
constexpr size_t kTechnologyAt = 24;
constexpr size_t kTechnologySize = 11;
constexpr size_t kWord354 = 354;
constexpr size_t kWord356 = 356;
constexpr size_t kFirstFlag = 314;
constexpr int kFlagCount = 7;  // 314 .. 320

// One row of the model and mechanism table: the flags 314..320 it sets (1) and whether it sets the
// words 354 and 356 to 7 and 9.
struct MechanismModel {
  char letter;  // 0: any other letter
  const char* model;
  const char* maker;
  const char* mechanism;  // null: left as it is
  bool compactWords;
  uint8_t flags[kFlagCount];
};

constexpr MechanismModel kModels6400[] = {
    {'B', "IF R-6400I", "MECAF", "compact", true, {0, 0, 0, 0, 0, 0, 0}},
    {'C', "IF R-6400IIE", "EPSON", "TM-U375", false, {0, 0, 0, 0, 1, 1, 0}},
    {'D', "IF R-6400IE", "EPSON", "TM-300C", false, {0, 0, 0, 0, 0, 0, 0}},
    {'E', "IF R-6400II", "OLIVETTI", nullptr, false, {1, 1, 1, 0, 1, 1, 0}},
    {'F', "IF R-6400IIIE", "EPSON", "TM-U675", false, {1, 1, 1, 0, 1, 1, 0}},
};
constexpr MechanismModel kModels4200[] = {
    {'B', "IF R-4200I", "MECAF", "compact", true, {0, 0, 0, 0, 0, 0, 0}},
    {'C', "IF R-4200II", "EPSON", "TM-U375", false, {0, 0, 0, 0, 1, 0, 1}},
    {0, "IF R-4200IE", "EPSON", "TM-300C", false, {0, 0, 0, 0, 0, 0, 0}},
};

// The table's row for the family and the letter; null when an R-6400 letter is not known.
const MechanismModel* FindModel(bool model6400, char letter) {
  if (model6400) {
    for (const MechanismModel& row : kModels6400)
      if (row.letter == letter) return &row;
    return nullptr;
  }
  for (const MechanismModel& row : kModels4200)
    if (row.letter == letter || row.letter == 0) return &row;
  return nullptr;
}

uint8_t* PrintingBytes(PrintingRecord& record) {
  return reinterpret_cast<uint8_t*>(&record);
}

void PutPrintingText(PrintingRecord& record, size_t at, size_t size, const char* text) {
  char* field = reinterpret_cast<char*>(PrintingBytes(record) + at);
  std::memset(field, 0, size);
  CopySized(field, size, text);
}

void PutPrintingWord(PrintingRecord& record, size_t at, uint16_t value) {
  std::memcpy(PrintingBytes(record) + at, &value, sizeof value);
}

void PutPrintingFlag(PrintingRecord& record, size_t at, uint8_t value) {
  PrintingBytes(record)[at] = value;
}

static_assert(kWord356 + sizeof(uint16_t) <= sizeof(PrintingRecord), "the settings words lie in the record");
static_assert(kTechnologyAt + kTechnologySize <= sizeof(PrintingRecord::text), "the texts lie in the text");

// The number of names before the first empty one (or, with blanks, one of 15 blanks).
template <typename Table>
uint16_t NamesBeforeEmpty(const Table& table, int limit, bool blanksEnd) {
  uint16_t n = 0;
  while (n < limit) {
    const char* name = table.entries[n].name;
    if (name[0] == '\0') break;
    if (blanksEnd && std::strncmp(name, "               ", 15) == 0) break;
    ++n;
  }
  return n;
}

uint16_t RatesBeforeEmpty(const TaxRateTable& table) {
  uint16_t n = 0;
  while (n < TaxRateTable::kCapacity && table.rates[n][0] != '\0') ++n;
  return n;
}

}  // namespace

// ---- the sale state and the local time

MatrixSaleState* MatrixProtocol::SaleState() {
  if (saleState == nullptr && device != nullptr && device->Snapshot() != nullptr) {
    saleState.reset(new (std::nothrow) MatrixSaleState(*device));
    if (saleState != nullptr) {
      saleState->SetWorkPath(workPath);
      replyFields.sale = saleState.get();
    }
  }
  return saleState.get();
}

void MatrixProtocol::SaveLocalTimeTexts() {
  if (device == nullptr) return;
  DeviceStatusArea& area = device->StatusArea();
  const platform::LocalTime now = platform::Now();
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  char date[24];
  std::snprintf(date, sizeof date, "%02u/%02u/%04u", two(now.day), two(now.month),
                static_cast<unsigned>(now.year) % 10000u);
  CopySized(area.lastDocumentDate, sizeof area.lastDocumentDate, date);
  char time[24];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", two(now.hour), two(now.minute), two(now.second));
  CopySized(area.lastDocumentTime, sizeof area.lastDocumentTime, time);
}

int32_t MatrixProtocol::SetClockFromPc() {
  const platform::LocalTime now = platform::Now();
  const int year = now.year >= 2000 ? (now.year - 2000) % 100 : 0;
  return SendExpect(23, "\x1B.35%02d%02d%02d%02d%02d%02d}", now.hour % 100, now.minute % 100,
                    now.second % 100, now.day % 100, now.month % 100, year);
}

// ---- identification

bool MatrixProtocol::SendUntilAccepted(const char* text, uint32_t ms) {
  Deadline deadline{};
  deadline.Start(ms);
  while (Send("%s", text) != 0) {
    if (deadline.Remaining() == 0 || ThreadState.load() != 0) {
      platform::SleepMs(0);
      platform::SleepMs(kStatusReadRetryPauseMs);
      return false;
    }
  }
  return true;
}

bool MatrixProtocol::LineReady() {
  // A line without a port of its own (a remote transport) has no DSR to wait for.
  LinkSelector* line = device != nullptr ? device->DeviceLink() : nullptr;
  if (line == nullptr || !line->SerialIsActive() || line->portNumber == 0 ||
      line->portNumber == kNoPortNumber)
    return true;
  return line->IsDsrReady();
}

bool MatrixProtocol::Identify(int32_t) {
  if (IdentifyRunning.exchange(1) != 0) {
    platform::SleepMs(kReentryPauseMs);
    return false;
  }
  identified = 0;
  driverReady = 1;
  linkTrouble = 1;
  bool result = false;
  if (device != nullptr && device->Snapshot() != nullptr) {
    // The API layer takes capacities of 0 as printer data not loaded yet.
    CapacityRecord& capacity = device->StatusArea().capacity;
    capacity.IssRateCapacity = 0;
    capacity.IcmsRateCapacity = 0;
    capacity.PaymentMethodCapacity = 0;
    capacity.NonFiscalTotalizerCapacity = 0;
    // The device thread does not reconnect the printer while it is being identified.
    const uint8_t pollEnabled = device->SwapPollEnabled(0);
    if (WaitMatrixLinkLock(kLinkLockWaitMs)) {
      result = IdentifyReads();
      modeChar = 'N';
      ReleaseMatrixLinkLock();
    }
    device->SwapPollEnabled(pollEnabled);
  }
  modeChar = 'N';
  driverReady = 0;
  IdentifyRunning = 0;
  return result;
}

bool MatrixProtocol::IdentifyReads() {
  int checks = 0;
  while (!LineReady()) {
    if (++checks >= kLineChecks || ThreadState.load() != 0) return false;
    platform::SleepMs(kLineCheckPauseMs);
  }
  DeviceSnapshot& block = *device->Snapshot();
  DeviceStatusArea& area = device->StatusArea();
  area.PrinterErrorText[0] = '\0';
  area.OpenDocumentKindText[0] = '\0';
  MatrixSaleState* sale = SaleState();
  if (sale != nullptr) sale->LoadSaleState();

  if (!SendUntilAccepted(kStatusRead, kStatusReadWaitMs)) return false;
  localCommandCount = printerCommandCount;

  ParameterBlock* parameters = device->Parameters();
  if (parameters != nullptr) {
    CopySized(parameters->currencySingular, sizeof parameters->currencySingular, "REAL");
    CopySized(parameters->currencyPlural, sizeof parameters->currencyPlural, "REAIS");
  }

  // The fiscal data.
  const char fiscalReads[] = "1G23456789ABF";
  for (const char* c = fiscalReads; *c != '\0'; ++c)
    if (Send("\x1B.27%c}", *c) != 0) return false;

  // The files' sale state belongs to this printer when the model check characters agree.
  int32_t modelNumber = sale != nullptr ? sale->modelNumber : 0;
  const char* check = block.fiscalMemory.characteristicsText + kModelCheckAt;
  if (modelNumber != 0) {
    if (std::memcmp(sale->modelCheck, check, kModelCheckLength) == 0)
      isModel6400 = modelNumber == kModel6400 ? 1 : 0;
    else
      modelNumber = 0;
  }
  if (modelNumber == 0 || isModel6400 == 1) {
    if (modelNumber == 0) ForgetSaleState();
    isModel6400 = Send("%s", kFamilyProbe) == 0 ? 1 : 0;
  }
  if (sale != nullptr) sale->isModel6400 = isModel6400;

  // The mechanism data.
  modeChar = 'S';
  for (char c = '1'; c <= '9'; ++c)
    if (Send("\x1B.29%c}", c) != 0) return false;
  modeChar = 'N';
  if (Send("\x1B.29A}") != 0) return false;
  replyFields.noMoreData = 0;
  for (char c = 'F'; c <= 'L' && replyFields.noMoreData == 0; ++c)
    if (Send("\x1B.29%c}", c) != 0) return false;
  if (Send("%s", kStatusRead) != 0) return false;

  if (!StoreModel(block)) return false;
  StoreCapacities(block);

  // The firmware version.
  uint16_t version = firmwareCode;
  if ((version == 0x10 || version == 0x11) && isModel6400 == 1 && firmwareCodeAlt != 0)
    version = firmwareCodeAlt;
  char versionText[4] = {static_cast<char>('0' + ((version >> 4) & 0x0F)), '.',
                         static_cast<char>('0' + (version & 0x0F)), '\0'};
  CopySized(block.identification.firmwareVersion, sizeof block.identification.firmwareVersion, versionText);
  if (isModel6400 == 1)
    replyFields.extendedStatus = 1;
  else if (firmwareCode == kFirmwareWithoutExtendedStatus)
    replyFields.extendedStatus = 0;
  else
    replyFields.extendedStatus = Send("%s", kExtendedStatusProbe) == 0 ? 1 : 0;

  BuildPaymentRecords();
  Send("%s", kPrintOptions);
  if (sale != nullptr) sale->ReconcileSaleState();
  SaveSaleStateFiles();
  block.identification.condition.code = 0;
  std::memset(block.identification.condition.text, 0, sizeof block.identification.condition.text);
  linkTrouble = 0;
  identified = 1;
  // The cheque layouts of the printer are fetched by the poll, one per round, from the first.
  downloadCounter = 1;
  replyFields.downloadBlocked = 0;
  return true;
}

void MatrixProtocol::ForgetSaleState() {
  // A printer not seen before: the sale state the files held was another printer's.
  DeviceSnapshot& block = *device->Snapshot();
  DeviceStatusArea& area = device->StatusArea();
  block.documentState.counts[0] = 0;
  block.documentState.counts[1] = 0;
  std::memset(area.LastReductionText, 0, 21);
  std::memset(area.lastDocumentDate, 0, sizeof area.lastDocumentDate);
  std::memset(commandArea, 0, sizeof commandArea);
  operationCommand = 0;
  if (MatrixSaleState* sale = SaleState()) {
    std::memset(sale->consumerArea, 0, sizeof sale->consumerArea);
    std::memset(sale->voucherArea, 0, sizeof sale->voucherArea);
    std::memset(sale->lastCommandText, 0, sizeof sale->lastCommandText);
    sale->ResetSaleAmounts(1);
  }
}

bool MatrixProtocol::StoreModel(DeviceSnapshot& block) {
  IdentificationRecord& id = block.identification;
  CopySized(id.brand, sizeof id.brand, "DUVRA");
  CopySized(id.printerType, sizeof id.printerType, "ECF-IF");
  std::memset(id.modelName, 0, sizeof id.modelName);

  PrintingRecord& printing = block.printing;
  PutPrintingText(printing, kMakerAt, kMakerSize, "EPSON");
  printing.number1 = 9600;
  PutPrintingText(printing, kTechnologyAt, kTechnologySize, "MATRICIAL");
  PutPrintingWord(printing, kWord356, 7);
  PutPrintingWord(printing, kWord354, 9);
  printing.number4 = 512;
  printing.number2 = 160;
  printing.number3 = 160;
  PutPrintingFlag(printing, 320, 1);

  const MechanismModel* row = FindModel(isModel6400 == 1, replyFields.mechanismLetter);
  if (row == nullptr) return false;
  CopySized(id.modelName, sizeof id.modelName, row->model);
  PutPrintingText(printing, kMakerAt, kMakerSize, row->maker);
  if (row->mechanism != nullptr) PutPrintingText(printing, kMechanismAt, kMechanismSize, row->mechanism);
  if (row->compactWords) {
    PutPrintingWord(printing, kWord356, 9);
    PutPrintingWord(printing, kWord354, 7);
  }
  for (int i = 0; i < kFlagCount; ++i)
    if (row->flags[i] != 0) PutPrintingFlag(printing, kFirstFlag + static_cast<size_t>(i), 1);
  return true;
}

void MatrixProtocol::StoreCapacities(DeviceSnapshot& block) {
  ParameterBlock* parameters = device->Parameters();
  CapacityRecord& capacity = device->StatusArea().capacity;
  if (parameters == nullptr) return;
  // The user: the last of the fiscal memory's users with an identification.
  for (int u = 4; u >= 0; --u) {
    const char* text = block.fiscalMemory.users[u].identification;
    if (text[0] == '\0') continue;
    char field[kUserTextLength + 1];
    std::snprintf(field, sizeof field, "%.20s", text);
    CopySized(parameters->userCnpj, sizeof parameters->userCnpj, field);
    std::snprintf(field, sizeof field, "%.20s", text + 21);
    CopySized(parameters->userIe, sizeof parameters->userIe, field);
    std::snprintf(field, sizeof field, "%.20s", text + 42);
    CopySized(parameters->userIm, sizeof parameters->userIm, field);
    break;
  }
  capacity.PaymentMethodCapacity = kPaymentMethodCapacity;
  capacity.PaymentMethodCount = NamesBeforeEmpty(parameters->paymentMethods, kPaymentMethodCapacity, true);
  parameters->paymentMethods.count = capacity.PaymentMethodCount;
  capacity.NonFiscalTotalizerCapacity = kNonFiscalTotalizerCapacity;
  capacity.NonFiscalTotalizerCount =
      NamesBeforeEmpty(parameters->nonFiscalTotalizers, kNonFiscalTotalizerCapacity, false);
  parameters->nonFiscalTotalizers.count = capacity.NonFiscalTotalizerCount;
  capacity.ManagementReportCapacity = 1;
  capacity.ManagementReportCount = 0;
  capacity.IcmsRateCapacity = kRateCapacity;
  capacity.IcmsRateCount = RatesBeforeEmpty(parameters->icmsRates);
  capacity.IssRateCapacity = kRateCapacity;
  capacity.IssRateCount = RatesBeforeEmpty(parameters->issRates);
  parameters->taxSubstitutionIcms = 1;
  parameters->exemptIcms = 1;
  parameters->notLeviedIcms = 1;
  parameters->extraDecimalFlag = 1;
}

void MatrixProtocol::BuildPaymentRecords() {
  if (device == nullptr) return;
  BuildMatrixPaymentRecords(*device, replyFields, [this](const char* command) {
    const int32_t s = Send("%s", command);
    if (s != 0) NoteFailedRead(command, s);
    return s == 0;
  });
  device->InitDocumentState();
}

void MatrixProtocol::SaveSaleStateFiles() {
  if (MatrixSaleState* sale = SaleState()) {
    sale->isModel6400 = isModel6400;
    sale->SaveSaleState();
  }
}

// ---- re-reading after a reconnection

int32_t MatrixProtocol::ReloadPrinterData(int32_t mode) {
  if (ReloadRunning.exchange(1) != 0) {
    platform::SleepMs(kReentryPauseMs);
    return 0;
  }
  MatrixLink* remembered = Current();
  MakeCurrent(linkA);
  checkingOnLinkA = 1;
  driverReady = 1;
  linkTrouble = 1;
  int32_t result = 0;
  // With the sale state, the files are restored before the status read, as at the
  // identification: the read then puts the printer's own amounts (the subtotal, the pending
  // amount) over the older ones the files kept, and the reconciliation compares the local
  // account with what the printer holds now.
  MatrixSaleState* sale = mode >= 1 ? SaleState() : nullptr;
  if (sale != nullptr) sale->LoadSaleState();
  if (SendUntilAccepted(kStatusRead, kStatusReadWaitMs)) {
    if (mode < 1) {
      const char* reads = mode < 0 ? "12" : "1234567";
      bool all = true;
      for (const char* c = reads; *c != '\0' && all; ++c) all = Send("\x1B.27%c}", *c) == 0;
      if (all) {
        linkTrouble = 0;
        result = 1;
      }
    } else {
      localCommandCount = printerCommandCount;
      const char reads[] = "123456789ABFG";
      bool all = true;
      for (const char* c = reads; *c != '\0' && all; ++c) all = Send("\x1B.27%c}", *c) == 0;
      if (all) {
        if (sale != nullptr) sale->ReconcileSaleState();
        BuildPaymentRecords();
        linkTrouble = 0;
        result = 1;
      }
    }
  }
  ReloadRunning = 0;
  driverReady = 0;
  checkingOnLinkA = 0;
  MakeCurrent(remembered);
  return result;
}

int32_t MatrixProtocol::RefreshCapacities() {
  if (!WaitMatrixLinkLock(kLinkLockWaitMs)) return -1;
  int32_t result = 0;
  if (device != nullptr) {
    // Capacities of 0 keep the API layer waiting while the data are read again.
    CapacityRecord& capacity = device->StatusArea().capacity;
    capacity.PaymentMethodCapacity = 0;
    capacity.NonFiscalTotalizerCapacity = 0;
    result = ReloadPrinterData(1);
    capacity.PaymentMethodCapacity = kPaymentMethodCapacity;
    capacity.NonFiscalTotalizerCapacity = kNonFiscalTotalizerCapacity;
  }
  ReleaseMatrixLinkLock();
  return result;
}
