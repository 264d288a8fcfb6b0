// The device object's construction and destruction, its thread interplay, the reply and poll
// entries of the threads, the user hooks and the record helpers of the reply interpreters.
#include "device/device_facade.h"

#include <cctype>
#include <cstring>
#include <string>

#include "device/facade_internal.h"
#include "device/sibling_bridge.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "protocol/driver_families.h"
#include "records/device_record_helpers.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/decimal_text.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/system_log.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"
#include "veltecf.h"

std::atomic<DeviceFacade*> FacadeInstance{nullptr};

namespace {

const char kCaption[] = "Impressora Fiscal Duvra";
const char kStackFailureText[] = "Falha na iniacialização da interface! (ALOCMEM)";
constexpr uint32_t kStopIcon = 16;

// The neutral reply fed at construction: a '!' notice with code 0 and no status flag.
const char kNeutralReply[] = "*00!0000EA\x80\x80\x80\x80\x80";
constexpr int32_t kNeutralReplyLength = 15;

// The source of the three default payment records.
const char kDefaultPaymentSource[] = "00000000000000000000000000A000000";
constexpr int kPaymentSourceLength = 33;
constexpr int kDefaultPaymentRecords = 3;

// Document modes of the status flags that leave work pending.
constexpr uint16_t kModeFamilyReport = 3;
constexpr uint16_t kModeAdditionalReceipt = 4;
constexpr uint16_t kFiscalReceiptKind = 2;
constexpr uint16_t kNonFiscalReceiptKind = 3;

// The library's own drivers, from the family table: a family without a driver of its own (the
// dot-matrix family for now) builds none.
std::unique_ptr<ProtocolDriver> LibraryDriver(DeviceFacade* device, int32_t kind, const char* workPath) {
  const DriverFamily* family = FindDriverFamily(kind);
  return family != nullptr && family->build != nullptr ? family->build(device, workPath) : nullptr;
}

std::atomic<DriverFactory> g_driverFactory{&LibraryDriver};

}  // namespace

void SetDriverFactory(DriverFactory factory) {
  g_driverFactory = factory != nullptr ? factory : &LibraryDriver;
}

std::unique_ptr<ProtocolDriver> BuildDriver(DeviceFacade* device, int32_t kind, const char* workPath) {
  return g_driverFactory.load()(device, kind, workPath);
}

// ---- construction and destruction

DeviceFacade::DeviceFacade(void* externalBlock, int32_t blockSize, int32_t /*ignored*/, uint32_t options,
                           int32_t mode, uint8_t driveLetter, const char* path) {
  FacadeInstance = this;
  SetCurrentDeviceView(&registeredView_);
  fastText.gapDeadline.Start(0);
  fastText.blockDeadline.Start(0);
  fastText.idleDeadline.Start(0);

  CopyBounded(workPath, path, static_cast<int32_t>(sizeof(workPath)) - 1);
  spyLog.SetWorkPath(workPath);
  OpenSpyLog(&spyLog);
  if (Settings().logs.spyLogFlag > 0) WriteSpyLogBytes(&spyLog, "\r\n\r\n\r\n\r\n", 8);

  Trace("********** Tenta Carregar a biblioteca DVMFD.");
  // A missing sibling library is logged by the seam; the device works without it and the
  // operations that need it answer -400.
  if ((options & kDeviceSkipSiblingLibrary) == 0 && sibling.Load(nullptr, &spyLog)) {
    Trace("********** Biblioteca DVMFD carregada!");
  }
  transportMode = mode;
  TraceFormat("Path do aplicativo onde sera' gerado o arquivo \"DVC.INI\": %s", ApplicationDirectoryText());

  keepAliveDeadline.Start(kKeepAliveMs);
  // A worker semaphore that cannot be created was shown and logged by its creation.
  semaphoreCreated_ = CreateThreadSemaphore();
  if (!semaphoreCreated_) return;
  ReleaseThreadSemaphore();
  usable_ = BuildStack(externalBlock, blockSize, options, driveLetter);
  if (!usable_) {
    char text[kMessageSize];
    CopyText(text, kMessageSize, kPrinterEncoding, connection.charCode, kStackFailureText);
    Trace(text);
    WriteLogLine(text);
    ShowMessageBox(0, text, kCaption, kStopIcon);
    return;
  }

  Trace("********** Carregar arquivo de configuracao CFG.");
  // The parameters start from their defaults; a configured file then brings its own.
  if (std::strcmp(connection.cfgName, kNoParameterFileName) != 0) parameters->SetDefaults();
  LoadConfiguredParameterFile(kLoadMessagesOnly);
  receiptOpened = 1;
  familyReportCheck = 1;
  pollEnabled = 1;
  loadParametersOnConnect = 1;
  defaultParameterFile = 1;
  pollDeadline.Start(kPollDeadlineMs);
  amountFormatMode = 1;
  statusArea.ProgressPercent = 0xFFFF;
  ResetPrinterData(1);

  char neutral[kNeutralReplyLength + 1];
  std::memcpy(neutral, kNeutralReply, sizeof(neutral));
  int32_t length = kNeutralReplyLength;
  FeedReply(neutral, &length);

  Trace("********** Biblioteca iniciada !");
  char text[300];
  FormatText(text, sizeof(text), "********** Log do arquivo espiao: %.256s", spyLog.path);
  Trace(text);
  if (Settings().logs.spyLogFlag > 0) CloseSpyLog(&spyLog);
}

bool DeviceFacade::BuildStack(void* externalBlock, int32_t blockSize, uint32_t /*options*/,
                              uint8_t driveLetter) {
  if (externalBlock == nullptr) {
    ownBlock_.reset(new (std::nothrow) uint8_t[kDeviceSnapshotSize]);
    block = reinterpret_cast<DeviceSnapshot*>(ownBlock_.get());
  } else if (blockSize == static_cast<int32_t>(kDeviceSnapshotSize)) {
    block = static_cast<DeviceSnapshot*>(externalBlock);
  }
  if (block != nullptr) {
    std::memset(block, 0, kDeviceSnapshotSize);
    parameters = &block->parameterSet;
  }

  family2.reset(new (std::nothrow) Family2Adapter(this));
  family3.reset(new (std::nothrow) Family3Adapter(this));

  // A drive letter given for a "X:" working path replaces that drive for the link.
  char linkPath[sizeof(workPath)];
  CopyBounded(linkPath, workPath, static_cast<int32_t>(sizeof(linkPath)) - 1);
  if (driveLetter != 0 && linkPath[0] != '\0' && linkPath[1] == ':')
    linkPath[0] = static_cast<char>(driveLetter);

  if (transportMode == kTransportClipboard) {
    Trace("********** USARA' AREA DE TRANSFERENCIA PARA COMUNICAR COM ECF");
    TraceFormat("PATH de trabalho = %s   ", linkPath);
  } else if (transportMode == kTransportFiles) {
    Trace("********** USARA' ARQUIVOS PARA COMUNICAR COM ECF");
    TraceFormat("PATH de trabalho = %s   (servidor e cliente devem ter a mesma path)", linkPath);
  } else {
    Trace("********** USARA' PORTA SERIAL PARA COMUNICAR COM ECF");
    TraceFormat("PATH de trabalho = %s   ", linkPath[0] != '\0' ? linkPath : "DUVRA");
  }
  link.reset(new (std::nothrow) LinkSelector(this, transportMode, linkPath));
  if (link != nullptr) {
    link->portNumber = 0;
    link->speedSetting = 0;
  }

  Trace("********** Carregar arquivo DVC.INI.");
  std::string iniPath = std::string(ApplicationDirectoryText()) + "\\DVC.INI";
  ReadConnectionIni(&connection, iniPath.c_str(), printerConnected, link ? &link->portNumber : nullptr,
                    link ? &link->speedSetting : nullptr);
  for (char& c : connection.modelName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  int32_t kind = DriverKindForModel(connection.modelName);
  const DriverFamily* family = FindDriverFamily(kind);
  TraceFormat("********** Carregar driver ECF %s.", family != nullptr ? family->name : "");
  driver = g_driverFactory.load()(this, kind, workPath);
  if (driver == nullptr && kind == kMatrixProtocolKind) {
    // A model name that is no MFD marker (one the file learnt from another printer) must not
    // leave the device without a driver while the dot-matrix family has none of its own: the MFD
    // driver is built, and the detection tells the families apart once connected.
    Trace("********** Driver ECF MATRICIAL indisponivel - carregar driver ECF MFD.");
    driver = g_driverFactory.load()(this, kMfdProtocolKind, workPath);
  }
  AdoptDriverLinks();

  return block != nullptr && linkA != nullptr && linkB != nullptr && driver != nullptr &&
         family2 != nullptr && family3 != nullptr && link != nullptr;
}

void DeviceFacade::StopDriverThread() {
  if (driver != nullptr) driver->StopTxRxThread();
}

DeviceFacade::~DeviceFacade() {
  // The sibling library keeps the last printer numbers, directory and line settings.
  PassSiblingParameters(*this);
  sibling.Unload();
  if (usable_) WriteConnectionIni(&connection, IniFacts());
  Disconnect();
  // The driver goes first: its TX/RX thread feeds replies into the records and the links.
  driver.reset();
  linkA = linkB = currentLink = nullptr;
  family2.reset();
  family3.reset();
  link.reset();
  block = nullptr;
  parameters = nullptr;
  ownBlock_.reset();
  if (Settings().logs.spyLogFlag > 0) CloseSpyLog(&spyLog);
  if (semaphoreCreated_) {
    CloseThreadSemaphore();
    WriteSystemLog("Deletado semaforo do Thread ");
  }
  DeviceFacade* self = this;
  FacadeInstance.compare_exchange_strong(self, nullptr);
  if (CurrentDeviceView() == &registeredView_) SetCurrentDeviceView(nullptr);
}

ConnectionIniFacts DeviceFacade::IniFacts() {
  ConnectionIniFacts facts;
  facts.printerConnected = printerConnected;
  if (link != nullptr) {
    facts.linkPortNumber = link->portNumber != kNoPortNumber ? link->portNumber : 0;
    facts.linkSpeed = link->currentRate != 0 ? link->currentRate : link->speedSetting;
  }
  if (block == nullptr) return facts;
  facts.ecfNumber = parameters->ecfNumber;
  facts.fabricationNumber = FabricationNumber();
  block->mfd.SerialNumber(iniMfdNumber_);
  facts.mfdNumber = iniMfdNumber_;
  CopyBounded(iniModelName_, block->identification.modelName, sizeof(block->identification.modelName));
  facts.recordModelName = iniModelName_;
  facts.defaultParameterFile = 0;
  return facts;
}

// ---- threads

void DeviceFacade::InterruptThread() {
  ::InterruptThread(this);
}

void DeviceFacade::EnableThread() {
  ::EnableThread(this);
}

int32_t DeviceFacade::FeedReply(char* reply, int32_t* length) {
  keepAliveDeadline.Start(kKeepAliveMs);
  return driver != nullptr ? driver->InterpretReply(reply, length) : 0;
}

int32_t DeviceFacade::ThreadFeedReply(char* reply, int32_t* length) {
  DeviceFacade* device = FacadeInstance;
  return device != nullptr ? device->FeedReply(reply, length) : 0;
}

void DeviceFacade::ThreadPoll() {
  if (DeviceFacade* device = FacadeInstance) device->PollRound();
}

void DeviceFacade::PollRound() {
  if (pollSuspended != 0) return;
  if (driver != nullptr) driver->PollDevice();
  if (printerConnected != 0) {
    reconnectAttempts = 0;
    dsrWarnings = 0;
    return;
  }
  // A successful connection leaves pollEnabled at 0, so a dot-matrix printer connected once is not
  // reconnected here: its driver's own poll watches the line and reads the printer data again after
  // link trouble (its identification when it never was identified). Only a failed connection (or
  // the sibling bridge after a call that lost the printer) hands the reconnection back to this poll.
  if (pollEnabled != 1 || link == nullptr) return;
  bool lineLost = link->IsLineLost();
  if (!lineLost && Settings().link.dsrTestEnabled == 1 && link->IsDsrReady() &&
      pollDeadline.duration > kPollRetryMs && dsrWarnings < kDsrWarningLimit) {
    Trace("********** ECF desconectado ? sinal DSR chegou ativo !");
    pollDeadline.Start(kPollRetryMs);
    ++dsrWarnings;
  }
  if (pollDeadline.Remaining() > 0) {
    pollEnabled = 1;
    return;
  }
  pollEnabled = 1;
  if (!lineLost && link->ActiveMember() != nullptr && !link->ActiveMember()->IsCtsReady()) return;

  if (Settings().logs.spyLogFlag > 0) WriteSpyLogBytes(&spyLog, "\r\n\r\n\r\n\r\n", 8);
  Trace("********** Tenta comunicar com o ECF.");
  bool reopened = false;
  if (reopenLinkOnPoll != 0) {
    reopened = true;
    link->Open();
    pollDeadline.Start(kPollRetryMs);
    if (link->IsLineLost()) return;
  }
  if (reconnectAttempts < 0xFF) ++reconnectAttempts;
  Connect(reconnectAttempts > kPollQuickAttempts ? kConnectPollModeLate : kConnectPollMode);
  if (reopened && printerConnected != 0) {
    pollDeadline.Start(kPollDeadlineMs);
    reopenLinkOnPoll = 0;
  }
  pollEnabled = 1;
}

void DeviceFacade::AdoptDriverLinks() {
  linkA = driver != nullptr ? driver->LinkA() : nullptr;
  linkB = driver != nullptr ? driver->LinkB() : nullptr;
  currentLink = linkB;
}

// ---- connection state (DriverHost)

uint8_t* DeviceFacade::AdditionalReceiptOption() {
  return family2 != nullptr ? &family2->additionalReceipt : nullptr;
}

bool DeviceFacade::ReopenAtNextPoll() {
  reopenLinkOnPoll = 1;
  if (ThreadState.load() != 0) return false;
  printerConnected = 0;
  pollEnabled = 1;
  pollDeadline.Start(kPollRetryMs);
  return true;
}

void DeviceFacade::RequestReconnect() {
  // The connect procedure is never run from inside the driver's own call chain: the printer is
  // marked off line and the device thread's next poll reconnects it (allowed to, and due at once).
  if (link == nullptr || link->IsLineLost()) return;
  if (reconnectDeadline.Remaining() != 0) return;
  printerConnected = 0;
  pollDeadline.Start(0);
  pollEnabled = 1;
}

// ---- user hooks

void DeviceFacade::CallUserHook(const char* reply, int32_t length) {
  if (replyHook != nullptr) replyHook(this, reply, length);
  if (block != nullptr) {
    std::memcpy(&block->statusArea, &statusArea, sizeof(statusArea));
    if (linkB != nullptr)
      std::memcpy(&block->linkContext, &linkB->StoredRecord(), sizeof(block->linkContext));
  }
  if (documentHook != nullptr) documentHook(reinterpret_cast<uint8_t*>(block), reply, length);
}

void DeviceFacade::StatusDisplay(const char* reply, int32_t length) {
  // Read once: the hook is removed while the device is being destroyed.
  if (StatusDisplayHook hook = statusDisplay) hook(this, reply, length);
}

// ---- pending document work

void DeviceFacade::AfterReply() {
  EmitPendingAdditionalReceipt(0);
  FlushPendingFamilyReport(0);
}

void DeviceFacade::EjectPendingCheque(uint8_t documentFlag) {
  bool eject;
  {
    RecordsHold records;
    const MfdStatusFlags& flags = statusArea.StatusFlags;
    eject = flags.flag7 != 0 || flags.flag8 != 0 || (documentFlag == 1 && flags.flag13 != 0);
  }
  if (eject) LiberaCheque();
}

void DeviceFacade::EmitPendingAdditionalReceipt(uint8_t force) {
  OnFirstLink([&] {
    if (printerConnected != 0 && family2 != nullptr && family2->additionalReceipt != 0 &&
        statusArea.StatusFlags.documentMode == kModeAdditionalReceipt && (receiptOpened != 0 || force != 0)) {
      receiptOpened = 0;
      CupomAdicional();
    }
  });
}

void DeviceFacade::FlushPendingFamilyReport(uint8_t force) {
  OnFirstLink([&] {
    if (printerConnected == 0 || statusArea.StatusFlags.documentMode != kModeFamilyReport) return;
    if (familyReportCheck == 0 && force == 0) return;
    MessageFamilyAdapter* adapter = nullptr;
    if (statusArea.OpenDocumentKind == kFiscalReceiptKind) adapter = family2.get();
    if (statusArea.OpenDocumentKind == kNonFiscalReceiptKind) adapter = family3.get();
    if (adapter == nullptr || adapter->closeEnabled == 0) return;
    familyReportCheck = 0;
    adapter->CloseFamilyDocument();
  });
}

// ---- record helpers

void DeviceFacade::ResetPrinterData(uint8_t all) {
  if (block == nullptr) return;
  std::memset(&block->sale, 0, sizeof(block->sale));
  for (int k = 0; k < kPaymentSlotCount; ++k)
    block->sale.paymentSlots[k].nameSlot = static_cast<uint32_t>(k + 1);
  block->sale.paymentMethodNameSlot = 0;
  if (all == 1) InitDocumentState();
}

int32_t DeviceFacade::InitDocumentState() {
  if (block != nullptr) {
    std::memset(&block->documentState, 0, sizeof(block->documentState));
    for (int i = 0; i < kDefaultPaymentRecords; ++i) {
      ParsePaymentRecords(kDefaultPaymentSource, &block->documentState.defaultRecords[i], 1);
    }
  }
  return documentStateHook != nullptr ? documentStateHook(this) : 0;
}

int16_t DeviceFacade::ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) {
  if (records == nullptr || maximum <= 0) return 0;
  std::memset(records, 0, sizeof(PaymentRecord) * static_cast<size_t>(maximum));
  if (source == nullptr || *source == '\0') return 0;
  const uint16_t methodCount = parameters != nullptr ? parameters->paymentMethods.count : 0;
  int16_t parsed = 0;
  const char* p = source;
  // A record is taken only whole: a shorter tail ends the list without reading past its end.
  while (parsed < maximum && strnlen(p, kPaymentSourceLength) == kPaymentSourceLength) {
    PaymentRecord& record = records[parsed];
    record.method = DigitsToWord(p, 2);
    record.nameSlot = 0;
    if (record.method != 0) {
      if (record.method <= methodCount) record.nameSlot = record.method;
      FormatAmount18(p + 2, record.amount, sizeof(record.amount), 13);
    }
    record.firstCount = DigitsToWord(p + 15, 2);
    record.secondCount = DigitsToWord(p + 17, 2);
    record.digit = static_cast<uint16_t>(p[23] - '0');
    record.flag = static_cast<uint8_t>(p[24] & 1);
    record.letterValue = static_cast<uint16_t>(p[26] - 'A');
    if ((p[25] & 1) != 0) {
      record.state = 4;
    } else if (record.letterValue == 0) {
      record.state = 0;
    } else if (record.firstCount == 0) {
      record.state = 1;
    } else {
      record.state = record.secondCount >= record.firstCount ? 3 : 2;
    }
    if (record.digit != 0) std::memcpy(record.fourChars, p + 19, sizeof(record.fourChars));
    if (record.letterValue != 0) std::memcpy(record.sixChars, p + 27, sizeof(record.sixChars));
    ++parsed;
    if (p[kPaymentSourceLength] == '\0') break;
    p += kPaymentSourceLength;
  }
  return parsed;
}

void DeviceFacade::FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) {
  uint8_t cents = parameters != nullptr ? parameters->centsFlag : 1;
  FormatDecimal18(digits, output, outputSize, length, 2, cents, amountFormatMode);
}

void DeviceFacade::AddToAmountText(char* text, int textSize, const uint8_t* addend) {
  uint8_t cents = parameters != nullptr ? parameters->centsFlag : 1;
  ::AddToAmountText(text, textSize, addend, cents, amountFormatMode);
}

// ---- error texts

int16_t DeviceFacade::SetCommandError(CommandBase* context, int16_t code, const char* text) {
  return errorTexts.SetCommandError(*this, context, code, text);
}

int16_t DeviceFacade::SetError(int16_t code, const char* text) {
  return errorTexts.SetError(*this, code, text);
}

void DeviceFacade::StoreRefusalReply(uint16_t command, const char* shortName, uint16_t code) {
  statusArea.ReplySign = '-';
  statusArea.ReplyCommand = command;
  CopyText(statusArea.ReplyCommandName, sizeof(statusArea.ReplyCommandName), kPrinterEncoding,
           connection.charCode, shortName != nullptr ? shortName : "");
  statusArea.SetReplyData(kNoReplyData);
  statusArea.PrinterCode = code;
}

// ---- DeviceView

int16_t DeviceFacade::LinkPortNumber() const {
  // The port number as a signed word: the "no port" value 65535 reads as -1.
  return link != nullptr ? static_cast<int16_t>(link->portNumber) : -1;
}

const char* DeviceFacade::FabricationNumber() const {
  if (block == nullptr) return "";
  CopyBounded(fabricationText_, block->identification.fabricationNumber,
              sizeof(block->identification.fabricationNumber));
  return fabricationText_;
}

void DeviceFacade::NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) {
  sibling.Log2(apiLogFile, spyLogFile);
}

// ---- LinkOwner

void DeviceFacade::PumpUiMessages() {
  platform::PumpWindowMessages(0);
  if (idleHook != nullptr) idleHook();
}

int32_t DeviceFacade::ProtocolKind() {
  return driver != nullptr ? driver->GetProtocolKind() : 0;
}

int32_t DeviceFacade::PrintNonFiscalText(const char* text) {
  return driver != nullptr ? driver->PrintNonFiscalText(text) : kCodeCheckPrinter;
}

LineLock* DeviceFacade::LineExchangeLock() {
  return link != nullptr ? &link->ExchangeLock() : nullptr;
}

int32_t DeviceFacade::PrintNonFiscalTextOnFirstLink(const char* text) {
  int32_t result = kCodeCheckPrinter;
  OnFirstLink([&] { result = PrintNonFiscalText(text); });
  return result;
}

uint16_t DeviceFacade::OpenDocumentKind() const {
  return statusArea.OpenDocumentKind;
}

int32_t DeviceFacade::CurrentCommandStatus() const {
  const CommandBase* link = currentLink;
  return link != nullptr ? link->statusCode : 0;
}

int32_t DeviceFacade::DeviceStatusWord() const {
  return statusArea.PrinterCode;
}

bool DeviceFacade::HoldFlag(int index) const {
  return index >= 0 && index < 2 && holdFlags[index] != 0;
}

// ---- traces

void DeviceFacade::Trace(const char* text) {
  TraceLine("! ", text);
}

void DeviceFacade::TraceLine(const char* prefix, const char* text) {
  TraceLink(&spyLog, prefix, text, 0);
}

void DeviceFacade::TraceFormat(const char* format, const char* text) {
  char line[kSpyLogLineSize];
  FormatText(line, sizeof(line), format, text);
  Trace(line);
}
