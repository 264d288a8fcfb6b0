// The connect procedure of the device object (the printer found, identified and its data loaded,
// the outcome recorded) and the disconnection that its destructor runs.
#include <cstring>
#include <memory>
#include <new>

#include "device/device_facade.h"
#include "device/facade_internal.h"
#include "frame/settings.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "support/system_log.h"
#include "support/text_helpers.h"

uint16_t ConnectFlags = 0;

uint8_t DeviceFacade::Connect(uint16_t flags) {
  if (!usable_) return 0;
  OpenSpyLog(&spyLog);
  Trace("********** Iniciando o processo de conexao com o ECF.");
  ConnectFlags = flags;
  uint8_t rememberedPoll = pollEnabled;
  pollEnabled = 0;
  const bool fromDeviceThread = (flags & kConnectFromDeviceThread) != 0;
  if (driver != nullptr) driver->ResetLinkState();
  statusArea.parameterLoadResult = 0;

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
  if (link->portNumber != 0 && link->speedSetting != 0) link->Open();
  DeviceThread* thread = deviceThread;
  thread->SetStatusCallback(&DeviceFacade::ThreadFeedReply);
  thread->SetAfterCycle(&DeviceFacade::ThreadPoll);

  pollDeadline.Start(kPollDeadlineMs);
  reconnectDeadline.Start(kReconnectDeadlineMs);
  currentLink = linkA;
  if (linkA != nullptr) linkA->expectReply = 1;
  connectInProgress = 1;

  Trace("********** ECF ligado / detectado - busca os dados para a memoria da biblioteca!");
  bool identified = driver != nullptr && driver->Identify(flags);
  pollDeadline.Start(kPollDeadlineMs);
  if (identified) {
    Trace("********** dados lidos!");
    printerConnected = 1;
    if (connection.iniRead == 0) WriteConnectionIni(&connection, IniFacts());
    reconnectDeadline.Start(kReconnectAfterSuccessMs);
    keepAliveDeadline.Start(kConnectedKeepAliveMs);
  } else {
    reconnectDeadline.Start(0);
    printerConnected = 0;
    RecordConnectionCondition(kCodeCheckPrinter);
    pollDeadline.Start(kUnansweredPollMs);
  }

  Trace("********** Encerrando a carga de dados do ECF!");
  if (parametersChangedHook != nullptr && ((flags & 4) != 0 || printerConnected != 0))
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

int16_t DeviceFacade::DetectPrinter(int16_t /*selector*/, uint16_t* /*portOut*/, uint32_t* /*baudOut*/) {
  return 0;  // the sweep comes with the detection
}

int32_t DeviceFacade::CheckPortDisconnected() {
  return driver != nullptr ? driver->CheckPortDisconnected() : 0;
}
