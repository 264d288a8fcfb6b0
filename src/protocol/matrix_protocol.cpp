// The dot-matrix driver object: construction with its two links, semaphores and TX/RX thread,
// teardown, and what its links ask of the device.
#include "protocol/matrix_protocol.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "records/device_snapshot.h"
#include "settings/settings.h"
#include "support/message_box.h"
#include "support/process_helpers.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

namespace {

constexpr uint32_t kStopIcon = 0x10;
constexpr char kDefaultWorkPath[] = "c:\\DUVRA";

}  // namespace

MatrixProtocol::MatrixProtocol(DriverHost* owner, const char* path) : device(owner) {
  LinkSelector* transport = device != nullptr ? device->DeviceLink() : nullptr;
  linkA = new (std::nothrow) MatrixLink(transport, device, this);
  linkB = new (std::nothrow) MatrixLink(transport, device, this);
  if (linkA == nullptr || linkB == nullptr) {
    char text[64];
    CopyText(text, sizeof text, "ISO-8859-1", "ISO-8859-1",
             "Falha na iniacialização da interface! (ALOCMEM)");
    ShowMessageBox(0, text, "Impressora Fiscal Duvra", kStopIcon);
    std::exit(0);
  }
  if (path != nullptr && path[0] != '\0') {
    CopyBounded(workPath, path, kMatrixWorkPathSize - 1);
  } else {
    CopyBounded(workPath, kDefaultWorkPath, kMatrixWorkPathSize - 1);
    workPath[0] = Settings().paths.localDrive;
  }
  // The device takes the links as its own (with link B current) once the driver is built.
  currentLink = linkB;
  workBuffer.reset(new (std::nothrow) uint8_t[kMatrixWorkBufferSize]());

  linkLock_ = std::make_unique<platform::Semaphore>(0, 1);
  linkLock_->Release();
  MatrixLinkSemaphore = linkLock_.get();
  modeChar = 'N';
  downloadCounter = 0;
  replyTimer.Start(1);
  pollTimer.Start(kMatrixPollIdleMs);
  downloadTimer.Start(1);
  sendGuard.Start(1);
  driverReady = 1;

  mailboxLock_ = std::make_unique<platform::Semaphore>(0, 1);
  mailboxLock_->Release();
  MatrixMailboxSemaphore = mailboxLock_.get();
  MatrixMailbox.state.store(kMailboxIdle);
  MatrixMailbox.length.store(0);
  MatrixMailbox.client.store(this);
  ThreadState = 0;
  // One driver at a time owns the thread; a second one (tests build several devices) takes over
  // the running thread.
  if (!MatrixMailbox.thread.IsRunning() && !StartMatrixTxRxThread()) {
    char text[64];
    CopyText(text, sizeof text, "ISO-8859-1", "ISO-8859-1", "ERRO NA ALOCAÇÃO DO THREAD TXRX MATRICIAL");
    ShowMessageBox(0, text, "ERRO", kStopIcon);
    std::exit(0);
  }
}

MatrixProtocol::~MatrixProtocol() {
  StopTxRxThread();
  if (MatrixLinkSemaphore == linkLock_.get()) MatrixLinkSemaphore = nullptr;
  if (MatrixMailboxSemaphore == mailboxLock_.get()) MatrixMailboxSemaphore = nullptr;
  delete linkA;
  delete linkB;
}

void MatrixProtocol::StopTxRxThread() {
  // Only the driver the thread serves stops it (a later driver may have taken it over).
  TxRxClient* self = this;
  if (MatrixMailbox.client.compare_exchange_strong(self, nullptr)) StopMatrixTxRxThread();
}

uint32_t MatrixProtocol::InterruptCapture() {
  if (linkB != nullptr) linkB->SetInterrupt(1);
  return 0;
}

// ---- links and the device

CommandBase* MatrixProtocol::CurrentLink() {
  return device != nullptr ? device->CurrentLink() : nullptr;
}

MatrixLink* MatrixProtocol::Current() {
  CommandBase* link = CurrentLink();
  if (link == linkA) return linkA;
  return linkB;
}

void MatrixProtocol::MakeCurrent(MatrixLink* link) {
  currentLink = link;
  if (device != nullptr) device->SetCurrentLink(link);
}

void MatrixProtocol::FeedReply(char* reply, int32_t* length) {
  // Every reply that comes in starts the line's keep-alive again.
  if (device != nullptr) device->RestartKeepAlive(kKeepAliveMs);
  InterpretReply(reply, length);
}

bool MatrixProtocol::IsPrinterConnected() {
  return device != nullptr && device->IsPrinterConnected();
}

bool MatrixProtocol::IsConnecting() {
  return device != nullptr && device->IsConnecting();
}

bool MatrixProtocol::PumpMessages() {
  if (device != nullptr) device->PumpUiMessages();
  return true;
}

void MatrixProtocol::Trace(const char* prefix, const char* text) {
  if (device != nullptr) device->TraceLine(prefix, text);
}

const char* MatrixProtocol::GrossSalesText() const {
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  return block != nullptr ? block->totals.grossSales : "";
}
