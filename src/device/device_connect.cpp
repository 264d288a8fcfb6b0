// The connect procedure of the device object (the device thread started, the printer found on its
// port and speed, identified and its data loaded, the outcome recorded), the detection entry of
// the device and the disconnection that its destructor runs.
#include <cstring>
#include <memory>
#include <new>

#include "device/device_facade.h"
#include "device/facade_internal.h"
#include "device/printer_detection.h"
#include "device/sibling_bridge.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/system_log.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

uint16_t ConnectFlags = 0;

namespace {

constexpr char kTracePrefix[] = "! ";
constexpr char kPortPrefix[] = "COM";

// Bits of the connect procedure's flags read here.
constexpr uint16_t kDetectAllPorts = 1;
constexpr uint16_t kQuickCheck = 2;
constexpr uint16_t kHookOnFailure = 4;
constexpr uint16_t kDetectCurrentPort = 16;

constexpr uint16_t kQuickAckWaitMs = 1000;
constexpr uint32_t kQuickIdentifyTimeoutMs = 5000;
constexpr uint32_t kPortClosedPollMs = 1000;
// The spy log rotation of the connect procedure applies to size limits of 2 bytes and more.
constexpr int32_t kSpyLogLimitFloor = 2;
// Options of the parameter file loaded after a successful connection.
constexpr uint32_t kConnectParameterLoadOptions = 6;
// PrintingRecord flags at positions 314 and 318: a cheque or document was left inserted.
constexpr int kChequeInsertedFlag = 314 - static_cast<int>(offsetof(PrintingRecord, flags));
constexpr int kDocumentInsertedFlag = 318 - static_cast<int>(offsetof(PrintingRecord, flags));
static_assert(kDocumentInsertedFlag < static_cast<int>(sizeof(PrintingRecord::flags)), "PrintingRecord flags");

void TraceNotice(DeviceFacade& device, const char* text) {
  TraceLink(&device.spyLog, kTracePrefix, text, 0);
}

// The detection's port selector: the link selector's port when the flags ask for that port only.
int16_t DetectionSelector(const DeviceFacade& device, uint16_t flags) {
  if ((flags & kDetectCurrentPort) == 0) return 0;
  return static_cast<int16_t>(device.link->portNumber);
}

void TracePortFound(DeviceFacade& device, const char* format) {
  TraceLinkFormat(&device.spyLog, kTracePrefix, format, kPortPrefix, static_cast<int>(device.link->portNumber),
                  static_cast<int>(device.link->currentRate));
}

// With the spy log limited in size (2 bytes and more) and closed: continues a file below the limit
// or starts it afresh, then makes the next line begin with a day header.
void RestartSpyLogForConnection(SpyLog& log) {
  if (Settings().logs.spyLogFlag < kSpyLogLimitFloor) return;
  char notice[96];
  FormatText(notice, sizeof notice, "********** LOG deletado porque excedeu limite de %ld bytes",
             static_cast<int32_t>(Settings().logs.spyLogFlag));
  RestartClosedSpyLog(&log, static_cast<uint32_t>(Settings().logs.spyLogFlag), notice);
}

// The first status read, the detection when the printer did not answer, and the identification
// (with a detection and a second identification when the first fails). True when identified.
bool ReachAndIdentify(DeviceFacade& device, uint16_t flags) {
  LinkSelector& link = *device.link;
  const uint16_t ackWait = link.byteTimeout;
  if ((flags & kQuickCheck) != 0) link.byteTimeout = kQuickAckWaitMs;
  const bool answered = device.driver != nullptr && device.driver->RefreshStatus();
  link.byteTimeout = ackWait;
  if (device.currentLink != nullptr && device.linkB != nullptr)
    device.currentLink->nextReplyTimeout = device.linkB->defaultReplyTimeout;

  if (!answered) {
    if ((flags & (kDetectAllPorts | kDetectCurrentPort)) == 0) return false;
    TraceNotice(device, "********** Detectar a porta ja que o ECF nao respondeu !!!");
    const bool found = device.DetectPrinter(DetectionSelector(device, flags), nullptr, nullptr) != 0;
    device.currentLink = device.linkA;
    if (!found) {
      TraceNotice(device, "********** ECF nao detectado !!!");
      return false;
    }
    TracePortFound(device, "********** Porta detectada: %s%d Velocidade: %ld");
  }

  if ((flags & kQuickCheck) != 0 && device.currentLink != nullptr)
    device.currentLink->nextReplyTimeout = kQuickIdentifyTimeoutMs;
  TraceNotice(device, "********** ECF ligado / detectado - busca os dados para a memoria da biblioteca!");
  bool identified = device.driver != nullptr && device.driver->Identify(flags);
  if (identified) {
    TraceNotice(device, "********** dados lidos!");
  } else {
    TraceNotice(device, "********** falha na busca dos dados ! - tenta detectar ECF");
    if (device.DetectPrinter(DetectionSelector(device, flags), nullptr, nullptr) != 0) {
      TracePortFound(device, "Porta detectada: %s%d Velocidade: %ld");
      TraceNotice(device, "********** busca os dados!");
      identified = device.driver != nullptr && device.driver->Identify(flags);
      if (identified) TraceNotice(device, "********** dados lidos!");
    } else {
      TraceNotice(device, "********** ECF nao detectado !");
    }
  }
  return identified;
}

// The printer is told which application now drives it: the configured application's text when
// there is one (command 39), else the disconnection of a previous external application (40).
void AnnounceApplication(DeviceFacade& device) {
  if (device.statusArea.ApplicationIdText[0] != '\0') {
    device.IdentifyApplication(device.statusArea.ApplicationIdText);
  } else {
    device.DisconnectApplication();
  }
}

}  // namespace

uint8_t DeviceFacade::Connect(uint16_t flags) {
  if (!usable_) return 0;
  // The whole procedure is one exchange on the line: no command of another thread goes out on
  // the link it makes current, nor takes one of its replies.
  LineLockHold line(LineExchangeLock());
  OpenSpyLog(&spyLog);
  Trace("********** Iniciando o processo de conexao com o ECF.");
  if (Settings().start.libraryVersionText[0] != '\0')
    TraceFormat("\r\n\r\n********** CONECTANDO COM ECF DUVRA - DLL VERSAO: %s \r\n\r\n",
                Settings().start.libraryVersionText);
  ConnectFlags = flags;
  const uint8_t rememberedPoll = pollEnabled;
  pollEnabled = 0;
  const bool fromDeviceThread = (flags & kConnectFromDeviceThread) != 0;
  RestartSpyLogForConnection(spyLog);

  if (driver != nullptr) driver->ResetLinkState();
  statusArea.parameterLoadResult = 0;
  if (linkB != nullptr) linkB->nextReplyTimeout = linkB->defaultReplyTimeout;

  if (deviceThread == nullptr) {
    std::unique_ptr<DeviceThread> thread(new (std::nothrow) DeviceThread(link.get()));
    if (thread == nullptr || !thread->Started()) {
      RecordConnectionCondition(kCodeOutOfMemory);
      pollEnabled = rememberedPoll;
      Trace("********** Erro na construcao thread - encerra conexao!");
      printerConnected = 0;
      connectInProgress = 0;
      return 0;
    }
    deviceThread = thread.release();
  }
  WriteSystemLog("************* objeto thread criado \r\n");

  link->Close();
  if (!fromDeviceThread) InterruptThread();
  if (link->portNumber != 0 && link->speedSetting != 0) {
    link->Open();
    TraceLinkFormat(&spyLog, kTracePrefix, "********** Porta lida do DVC.INI: %s%d Velocidade: %ld", kPortPrefix,
                    static_cast<int>(link->portNumber), static_cast<int>(link->currentRate));
  }
  if (link->IsLineLost() && (flags & (kDetectAllPorts | kDetectCurrentPort)) != 0) {
    Trace(link->currentRate == 0 ? "********** Detectar remotamente o ECF via driver remoto"
                                 : "********** Detectar a porta ja que nao foi informado em DVC.INI ou porta invalida");
    DetectPrinter(DetectionSelector(*this, flags), nullptr, nullptr);
  }
  DeviceThread* thread = deviceThread;
  thread->SetStatusCallback(&DeviceFacade::ThreadFeedReply);
  thread->SetAfterCycle(&DeviceFacade::ThreadPoll);

  if (link->IsLineLost()) {
    Trace("********** Porta Fechada - ECF nao detectado - encerrra conexao! ");
    RecordConnectionCondition(kCodePortError);
    pollDeadline.Start(kPortClosedPollMs);
    pollEnabled = rememberedPoll;
    if (!fromDeviceThread) EnableThread();
    printerConnected = 0;
    connectInProgress = 0;
    return 0;
  }

  pollDeadline.Start(kPollDeadlineMs);
  reconnectDeadline.Start(kReconnectDeadlineMs);
  currentLink = linkA;
  if (linkA != nullptr) linkA->expectReply = 1;
  connectInProgress = 1;

  const bool identified = ReachAndIdentify(*this, flags);
  pollDeadline.Start(kPollDeadlineMs);
  if (identified) {
    printerConnected = 1;
    if (connection.iniRead == 0) WriteConnectionIni(&connection, IniFacts());
    if (loadParametersOnConnect != 0)
      statusArea.parameterLoadResult = LoadConfiguredParameterFile(kConnectParameterLoadOptions) ? 1 : -1;
    Trace("********** Enviara' o comando de desconexao de aplicativo anterior!");
    printerConnected = 0;
    AnnounceApplication(*this);
    if (block != nullptr && !fromDeviceThread &&
        (block->printing.flags[kChequeInsertedFlag] != 0 || block->printing.flags[kDocumentInsertedFlag] != 0)) {
      Trace("********** Expulsara' cheque se foi inserido anteriormente !");
      LiberaCheque();
    }
    reconnectDeadline.Start(kReconnectAfterSuccessMs);
    printerConnected = 1;
    keepAliveDeadline.Start(kConnectedKeepAliveMs);
  } else {
    reconnectDeadline.Start(0);
    printerConnected = 0;
    RecordConnectionCondition(kCodeCheckPrinter);
    pollDeadline.Start(kUnansweredPollMs);
  }

  Trace("********** Encerrando a carga de dados do ECF!");
  if (parametersChangedHook != nullptr && ((flags & kHookOnFailure) != 0 || printerConnected != 0))
    parametersChangedHook(this);
  connectInProgress = 0;
  currentLink = linkB;
  if (!fromDeviceThread) EnableThread();
  if (printerConnected == 0) pollEnabled = rememberedPoll;
  return printerConnected;
}

void DeviceFacade::RecordConnectionCondition(int16_t code) {
  if (block != nullptr) {
    char text[kMessageSize];
    CopyText(text, kMessageSize, kPrinterEncoding, connection.charCode, ErrorText(code));
    SetCondition(&block->identification.condition, static_cast<uint16_t>(code), text);
  }
  statusArea.FiscalState = kFiscalStateOffline;
}

void DeviceFacade::Disconnect() {
  if (statusArea.ApplicationConnected != 0 && linkA != nullptr && driver != nullptr) {
    // The printer holds an external application as connected: release it without waiting for the
    // reply, even while the device thread is being stopped, when the printer is there to hear it.
    LineLockHold line(LineExchangeLock());
    CommandBase* previousLink = currentLink;
    const int32_t previousState = ThreadState;
    currentLink = linkA;
    linkA->expectReply = 0;
    if (link != nullptr && link->IsDsrReady()) ThreadState = 0;
    driver->DisconnectExternalApplication();
    ThreadState = previousState;
    currentLink = previousLink;
  }
  if (DeviceThread* thread = deviceThread) {
    thread->Stop();
    if (link != nullptr) link->Close();
    platform::SleepMs(0);
    deviceThread = nullptr;
    delete thread;
    PumpUiMessages();
  } else if (link != nullptr) {
    link->Close();
  }
}

int16_t DeviceFacade::DetectPrinter(int16_t selector, uint16_t* portOut, uint32_t* baudOut) {
  pollSuspended = 1;
  int16_t found = DetectPort(*this, selector, portOut, baudOut);
  if (found != 0) {
    // A DVC.INI that said "DETECTAR" (0) keeps saying it.
    if (connection.portNumber != 0) connection.portNumber = link->portNumber;
    if (connection.speedCode != 0) connection.speedCode = link->speedSetting;
    PassSiblingParameters(*this);
  }
  pollSuspended = 0;
  return found;
}

int32_t DeviceFacade::CheckPortDisconnected() {
  return driver != nullptr ? driver->CheckPortDisconnected() : 0;
}
