// The MFD driver object: construction with its two links and TX/RX thread, the command writer,
// the register reads, the identification, the periodic poll and port check, the readings on
// paper, into a buffer or into a file, and the stale-data rule.
#include "protocol/mfd_protocol.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/mfd_register_replies.h"
#include "records/device_snapshot.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/system_log.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

MfdProtocol* CurrentMfdDriver = nullptr;

namespace {

constexpr uint32_t kStopIcon = 0x10;
constexpr uint32_t kReadingReplyTimeoutMs = 120000;
constexpr uint32_t kRefreshBusyTimeoutMs = 10000;
constexpr uint32_t kRefreshIdleTimeoutMs = 5000;
constexpr uint32_t kPortLostPauseMs = 500;
// A command waits this long for the line (a reconnection of the device thread under way).
constexpr uint32_t kExchangeLockWaitMs = 120000;
// Codes of a refused cancellation that leave the loaded data valid.
constexpr int32_t kCancelKeepsData[] = {23, 58, 96};

// The register selections of the identification and the status read, for models before 'G'
// and from 'G' on.
struct ModelSelections {
  const char* status;
  const char* reload;
  const char* firstLoad;
  const char* lists;
};
constexpr ModelSelections kBeforeG = {"AB9CDEGLMM1M2M4Q", "ABCDELN", "J2G64ABCDEFG0HINJ1K1LMM1M2M4RSQTU2U4",
                                      "O"};
constexpr ModelSelections kFromG = {"AB9CD15E15GLMM1M2M4Q", "ABCD15E15LN",
                                    "J2G64ABCD15E15FG0HINJ1K1LMM1M2M4RSQTU2U4", "o"};
constexpr const char* kShortFirstLoad = "J2G64I31RS";
// The read that opens a link after a reset (the printer's clock).
constexpr const char* kLinkOpeningRead = "I8";

bool ContainsAny(const char* text, const char* a, const char* b) {
  return text != nullptr && (std::strstr(text, a) != nullptr || std::strstr(text, b) != nullptr);
}

}  // namespace

MfdProtocol::MfdProtocol(DriverHost* owner, int32_t) : device(owner) {
  LinkSelector* transport = device != nullptr ? device->DeviceLink() : nullptr;
  linkA = new (std::nothrow) MfdLink(transport, device, this, kLinkAFirstSequence, kLinkALastSequence);
  linkB = new (std::nothrow) MfdLink(transport, device, this, kLinkBFirstSequence, kLinkBLastSequence);
  if (linkA == nullptr || linkB == nullptr) {
    char text[64];
    CopyText(text, sizeof text, "ISO-8859-1", "ISO-8859-1",
             "Falha na iniacialização da interface! (ALOCMEM)");
    ShowMessageBox(0, text, "Impressora Fiscal Duvra", kStopIcon);
    std::exit(0);
  }
  linkA->peer = linkB;
  linkB->peer = linkA;
  replyState.readingFile = &readingFile;
  ClearCaptureList();
  CurrentMfdDriver = this;
  MfdMailbox.state.store(kMailboxIdle);
  MfdMailbox.length.store(0);
  MfdMailbox.client.store(this);
  ThreadState = 0;
  // One driver at a time owns the thread; a second one (tests build several devices) takes
  // over the running thread.
  if (!MfdMailbox.thread.IsRunning() && !StartMfdTxRxThread()) {
    ShowMessageBox(0, "ERRO", "ERRO NA ALOCAÇÃO DO THREAD TXRX STX", kStopIcon);
    std::exit(1);
  }
}

MfdProtocol::~MfdProtocol() {
  if (CurrentMfdDriver == this) CurrentMfdDriver = nullptr;
  StopTxRxThread();
  delete linkA;
  delete linkB;
  readingFile.Close();
}

void MfdProtocol::StopTxRxThread() {
  // Only the driver the thread serves stops it (a later driver may have taken it over).
  TxRxClient* self = this;
  if (MfdMailbox.client.compare_exchange_strong(self, nullptr)) StopMfdTxRxThread();
}

// ---- links and the device

MfdLink* MfdProtocol::CurrentLink() {
  if (device != nullptr && device->CurrentLink() == linkA) return linkA;
  return linkB;
}

uint8_t MfdProtocol::ModelLetter() const {
  return device != nullptr ? device->StatusArea().capacity.ModelLetter : 0;
}

void MfdProtocol::ZeroCapacities() {
  if (device == nullptr) return;
  RecordsHold records;
  CapacityRecord& capacity = device->StatusArea().capacity;
  capacity.PaymentMethodCapacity = 0;
  capacity.NonFiscalTotalizerCapacity = 0;
  capacity.IcmsRateCapacity = 0;
  capacity.IssRateCapacity = 0;
}

int32_t MfdProtocol::ResetLinkState() {
  for (MfdLink* link : {linkA, linkB})
    if (link != nullptr) link->ResetSequence();
  replyState.LastBlockChar = -1;
  return -1;
}

void MfdProtocol::FeedReply(char* reply, int32_t* length) {
  // Every reply that comes in starts the line's keep-alive again.
  if (device != nullptr) device->RestartKeepAlive(kKeepAliveMs);
  InterpretReply(reply, length);
}

void MfdProtocol::RestartKeepAlive(uint32_t ms) {
  if (device != nullptr) device->RestartKeepAlive(ms);
}

bool MfdProtocol::IsPrinterConnected() {
  return device != nullptr && device->IsPrinterConnected();
}

bool MfdProtocol::IsConnecting() {
  return device != nullptr && device->IsConnecting();
}

void MfdProtocol::InterruptThread() {
  if (device != nullptr) device->InterruptThread();
}

void MfdProtocol::EnableThread() {
  if (device != nullptr) device->EnableThread();
}

uint16_t MfdProtocol::LastReplyCommand() {
  return device != nullptr ? device->StatusArea().ReplyCommand : 0;
}

uint16_t MfdProtocol::LastPrinterCode() {
  return device != nullptr ? device->StatusArea().PrinterCode : 0;
}

void MfdProtocol::EndExchange() {
  if (device != nullptr) device->StatusArea().ReplyCommand = 0;
}

void MfdProtocol::PumpMessages() {
  if (device != nullptr) device->PumpUiMessages();
}

void MfdProtocol::Trace(const char* prefix, const char* text) {
  if (device != nullptr) device->TraceLine(prefix, text);
}

// ---- port check and poll

int32_t MfdProtocol::CheckPortDisconnected() {
  if (device == nullptr || !device->IsPrinterConnected()) return 0;
  // The links' transport is the device's link selector.
  LinkSelector* transport = linkB != nullptr ? linkB->transport : device->DeviceLink();
  if (transport == nullptr || !transport->IsLineLost()) return 0;
  WriteSystemLog("***** PORTA DESCONECTADA");
  platform::SleepMs(kPortLostPauseMs);
  device->ReopenAtNextPoll();
  return 1;
}

int32_t MfdProtocol::PollDevice() {
  // A late reply that changed the speed is followed here.
  CompleteSpeedChange();
  bool loaded;
  {
    // The caller's stale-data rule marks the records outside any exchange.
    RecordsHold records;
    loaded = RecordsLoaded == 1;
  }
  if (CheckPortDisconnected() != 0) {
    ZeroCapacities();
  } else if (!loaded && device != nullptr && device->IsPrinterConnected()) {
    WriteSystemLog("***** DADOS DESATUALIZADOS");
    if (device->ReopenAtNextPoll()) ZeroCapacities();
  }
  PollCaptures();
  return 0;
}

// ---- the command writer and the register reads

LineLock* MfdProtocol::ExchangeLock() {
  LinkSelector* transport = linkB != nullptr ? linkB->transport : nullptr;
  if (transport == nullptr && device != nullptr) transport = device->DeviceLink();
  return transport != nullptr ? &transport->ExchangeLock() : nullptr;
}

int32_t MfdProtocol::SendCommand(int32_t, const char* format, ...) {
  if (format == nullptr) return 0;
  // The link is chosen, the command numbered and exchanged with the line to this command alone:
  // the device thread's poll and reconnection wait, and a reconnection under way ends first.
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) {
    WriteSystemLog("***** LINHA OCUPADA - comando nao enviado");
    return kCodePortError;
  }
  MfdLink* link = CurrentLink();
  if (link == nullptr) return 0;
  // A link's first command after a reset carries '*', and the printer runs a frame numbered '*'
  // each time it comes, also when the framing sends it again after a lost ACK: a register read,
  // harmless to run twice, takes the '*', so that no other command is ever sent with it.
  if (format[0] != '*' && link->NextIsStar() && std::strncmp(format, "34", 2) != 0)
    ReadRegisters(kLinkOpeningRead);
  char text[kMfdCommandBufferSize];
  va_list args;
  va_start(args, format);
  if (format[0] == '*') {
    link->currentSequence = static_cast<uint16_t>(kStarSequence);
    VFormatText(text, sizeof text, format, args);
  } else {
    link->NextSequenceChar();
    text[0] = static_cast<char>(link->currentSequence & 0xFF);
    VFormatText(text + 1, sizeof text - 1, format, args);
  }
  va_end(args);
  link->SendViaThread(text, static_cast<int32_t>(std::strlen(text)));
  // The printer may have carried out a command whose answer was lost: when it changes what the
  // records hold, they are read again before a query answers from them, as after a refusal.
  MfdLink* done = CurrentLink();
  if (format[0] != '*' && done->sent != 0 &&
      (done->statusCode == kCodeNoReply || done->statusCode == kCodePortError) &&
      MfdCommandChangesRecords(done->pendingCommand))
    ApplyStaleRule(done->statusCode);
  return done->statusCode;
}

int32_t MfdProtocol::ReadRegisters(const char* selection) {
  // The link and its context are read, saved and restored with the line this thread's.
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) return kCodePortError;
  MfdLink* link = CurrentLink();
  if (link == nullptr) return kCodePortError;
  // A read run from inside the interpretation of this link's own reply keeps the outer
  // command's outcome: its context is put back after the read.
  const bool nested = link->InExchange();
  MfdLink::SavedContext saved;
  if (nested) link->SaveContext(&saved);
  int32_t status;
  do {
    status = SendCommand(0, "34|%s", selection != nullptr ? selection : "");
  } while (ThreadState.load() == 0 && status == kMfdBusy);
  if (nested) link->RestoreContext(saved);
  return status;
}

int32_t MfdProtocol::ReadRegistersOnLinkA(const char* selection) {
  if (device == nullptr) return ReadRegisters(selection);
  // The device's current link is switched under the line lock, so that no exchange of another
  // thread sees it switched.
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) return kCodePortError;
  CommandBase* previous = device->CurrentLink();
  device->SetCurrentLink(linkA);
  const int32_t result = ReadRegisters(selection);
  device->SetCurrentLink(previous);
  return result;
}

int32_t MfdProtocol::ReadStatus() {
  return ReadRegisters(ModelLetter() < 'G' ? kBeforeG.status : kFromG.status);
}

int32_t MfdProtocol::ReadDateTime() {
  return ReadRegisters("I8");
}

int32_t MfdProtocol::ReadSerialNumber() {
  return ReadRegisters("I1");
}

int32_t MfdProtocol::ReadGrandTotal() {
  return ReadRegisters("A1");
}

bool MfdProtocol::RefreshStatus() {
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) return false;
  MfdLink* link = CurrentLink();
  if (link == nullptr) return false;
  link->nextReplyTimeout = LastReplyCommand() > 0 ? kRefreshBusyTimeoutMs : kRefreshIdleTimeoutMs;
  link->expectReply = 1;
  if (link->transport == nullptr || link->transport->IsLineLost()) return false;
  return ReadRegisters("") == 0;
}

uint32_t MfdProtocol::ReadMfdUsage() {
  if (MfdUsedBytes != kNoMfdUsage) return MfdUsedBytes;
  ReadRegisters("S1");
  return device != nullptr && device->Snapshot() != nullptr ? device->Snapshot()->mfd.usedBytes : 0;
}

uint32_t MfdProtocol::GetMfdCapacity() {
  return device != nullptr && device->Snapshot() != nullptr ? device->Snapshot()->mfd.capacityBytes : 0;
}

// ---- identification

bool MfdProtocol::Identify(int32_t flags) {
  if (ReadRegisters("I") != 0) return false;
  const uint8_t model = ModelLetter();
  if (model != 'D') {
    if (ReadRegisters("U4") != 0) return false;
    if (device != nullptr && device->Snapshot() != nullptr) {
      const SerialSettingsRecord settings = device->Snapshot()->serialSettings;
      const bool speedDone = settings.setting1 == 5 || Settings().link.speed115200 == 0;
      if (!(speedDone && settings.setting2 == 1 && settings.setting3 == 1))
        ChangePrinterSettings(0, Settings().link.speed115200 != 0 ? 115200 : 0, 1, 1, 0, 0);
    }
  }
  const ModelSelections& selections = model < 'G' ? kBeforeG : kFromG;
  if (RecordsLoaded != 0) {
    RecordsLoaded = ReadRegisters(selections.reload) == 0 ? 1 : -1;
  } else {
    const char* first = (flags & kIdentifyShortLoad) != 0 ? kShortFirstLoad : selections.firstLoad;
    if (ReadRegisters(first) == 0 && ReadRegisters(selections.lists) == 0) RecordsLoaded = 1;
  }
  if (RecordsLoaded == 1) OpenLinkB();
  return RecordsLoaded == 1;
}

void MfdProtocol::OpenLinkB() {
  // The identification runs on link A; link B, which carries the caller's commands, takes its
  // '*' with the opening read here, before the first of them. The read runs on this thread, as
  // the identification's own: a reconnection of the device thread holds the worker semaphore.
  if (linkB == nullptr || device == nullptr || !linkB->NextIsStar()) return;
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) return;
  CommandBase* previous = device->CurrentLink();
  device->SetCurrentLink(linkB);
  char text[16];
  linkB->NextSequenceChar();
  text[0] = static_cast<char>(linkB->currentSequence & 0xFF);
  FormatText(text + 1, sizeof text - 1, "34|%s", kLinkOpeningRead);
  linkB->Transact(text, static_cast<int32_t>(std::strlen(text)));
  device->SetCurrentLink(previous);
}

// ---- stale data and commands not sent

int32_t MfdProtocol::ApplyStaleRule(int32_t result) {
  RecordsHold records;
  if ((result & 0xFFFF) != 0 && RecordsLoaded == 1) {
    RecordsLoaded = -1;
    ZeroCapacities();
  }
  return result;
}

int32_t MfdProtocol::ApplyStaleRuleForCancel(int32_t result) {
  if (result <= 0) return result;
  const int32_t code = result & 0xFFFF;
  for (int32_t kept : kCancelKeepsData)
    if (code == kept) return result;
  return ApplyStaleRule(result);
}

int32_t MfdProtocol::RecordWithoutSending(PrinterCommand command, uint16_t code) {
  MfdLink* link = CurrentLink();
  if (link == nullptr) return code;
  link->SetCommandStatus(command, code, "");
  return code;
}

// ---- readings

int32_t MfdProtocol::RunReading(const char* commandText, int32_t mode, const char* fileName, char* buffer,
                                uint32_t size) {
  // Room for the command and the two format fields.
  char text[kReadingCommandMax + 16];
  CopyBounded(text, commandText != nullptr ? commandText : "", kReadingCommandMax);

  if (buffer != nullptr && size != 0) {
    replyState.readingBuffer = {buffer, size, 0};
    std::memset(buffer, 0, size);
  } else {
    replyState.readingBuffer = {nullptr, 0, 0};
  }
  replyState.LastBlockChar = -1;
  EnterBusy();

  if ((mode & kReadingOverLine) != 0) {
    const bool rtf = ((mode & kReadingRtf) != 0 || ContainsAny(fileName, ".RTF", ".rtf")) &&
                     !ContainsAny(fileName, ".TXT", ".txt");
    AppendSized(text, sizeof text, rtf ? "|RTF" : "|TXT");
    AppendSized(text, sizeof text, (mode & kReadingCp860) != 0 ? "|CP860" : "|CPWIN");
    CurrentLink()->nextReplyTimeout = kReadingReplyTimeoutMs;
    readingInProgress = 1;
  }

  readingFile.Close();
  if (fileName != nullptr && fileName[0] != '\0') {
    if (FileExists(fileName) && (mode & kReadingAppend) != 0) {
      if (readingFile.Open(fileName, kFileModeReadWrite) != -1) readingFile.SeekFrom(0, 2);
    } else {
      readingFile.Create(fileName);
    }
  }
  readingMode = mode;

  SendCommand(0, "%s", text);
  readingFile.Close();

  replyState.LastBlockChar = -1;
  replyState.readingBuffer = {nullptr, 0, 0};
  if ((mode & kReadingOverLine) != 0) InterruptCapture();
  readingInProgress = 0;
  if (device != nullptr) device->StatusArea().ReplyCommand = 0;
  LeaveBusy();
  if (device != nullptr) device->StatusDisplay("", 0);
  return CurrentLink()->statusCode;
}

int32_t MfdProtocol::RunXReading(int32_t mode, const char* fileName, char* buffer, uint32_t size) {
  return RunReading("15", mode, fileName, buffer, size);
}

int32_t MfdProtocol::RunParameterReading(int32_t mode, const char* fileName, char* buffer, uint32_t size) {
  return RunReading("19", mode, fileName, buffer, size);
}

int32_t MfdProtocol::RunFiscalMemoryReading(const char* start, const char* end, char formLetter, int32_t mode,
                                            const char* fileName, char* buffer, uint32_t size) {
  if (start == nullptr) start = "";
  if (end == nullptr) end = "";
  const bool byDate = std::strlen(start) > 6 || std::strlen(end) > 6;
  char text[kReadingCommandMax + 1];
  FormatText(text, sizeof text, byDate ? "18|%.11s|%.11s|%c" : "17|%.4s|%.4s|%c", start, end,
             static_cast<int>(static_cast<uint8_t>(formLetter)));
  return RunReading(text, mode, fileName, buffer, size);
}

int32_t MfdProtocol::RunDetailTapeReading(const char* first, const char* last, int32_t mode,
                                          const char* fileName, char* buffer, uint32_t size) {
  if (first == nullptr) first = "";
  if (last == nullptr) last = "";
  const bool byDate = std::strlen(first) > 6 || std::strlen(last) > 6;
  char text[kReadingCommandMax + 1];
  FormatText(text, sizeof text, byDate ? "45|%.11s|%.11s" : "44|%.6s|%.6s|", first, last);
  return RunReading(text, mode, fileName, buffer, size);
}
