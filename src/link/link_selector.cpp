// LinkSelector: the choice of transport, the serial open at the configured port and speed, and
// the send path with its DSR refusal, acknowledgement count and serial re-open.
#include "link/link_selector.h"

#include <cstring>

#include "link/link_owner.h"
#include "link/serial_port_layer.h"
#include "settings/settings.h"
#include "support/format_engine.h"

const int32_t BaudTable[kBaudTableSize] = {0, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

uint8_t LinkFailureCount = 0;

namespace {

// Port indexes that the re-open tries when the configured port lies beyond the port layer's 16.
constexpr int32_t kFirstExtraPortIndex = 16;
constexpr int32_t kLastExtraPortIndex = 19;

// The port layer's speed index of 9600 baud, the speed of code 0 and of unknown settings.
constexpr uint32_t kIndex9600 = 5;

// A rate in the speed setting becomes its code; codes and other values stay.
int32_t SpeedCode(int32_t setting) {
  for (int code = 1; code < kBaudTableSize; ++code)
    if (BaudTable[code] == setting) return code;
  return setting;
}

bool IsSpeedCode(int32_t code) {
  return code >= 0 && code < kBaudTableSize;
}

// What SerialPortStream::Open is given for a speed code: codes 1..5 as the port layer's speed
// indexes 5..9, codes 6..8 as their rates (the port layer's table stops at 115200), code 0 as 9600.
uint32_t SerialSpeedArgument(int32_t code) {
  if (code >= 1 && code <= 5) return static_cast<uint32_t>(code) + 4;
  if (code >= 6 && code < kBaudTableSize) return static_cast<uint32_t>(BaudTable[code]);
  return kIndex9600;
}

RemoteLinkBase* ClipboardMember(LinkSelector& selector) {
  return &selector.clipboard;
}

RemoteLinkBase* FileMember(LinkSelector& selector) {
  return &selector.file;
}

}  // namespace

// The names are those of the device's trace of the transport it uses.
const LinkBackend LinkBackends[kLinkBackendCount] = {
    {kTransportClipboard, "AREA DE TRANSFERENCIA", ClipboardMember},
    {kTransportFiles, "ARQUIVOS", FileMember},
    {kTransportSerial, "PORTA SERIAL", nullptr},
};

const LinkBackend& LinkBackendForMode(int32_t transportMode) {
  for (const LinkBackend& backend : LinkBackends)
    if (backend.mode == transportMode) return backend;
  return LinkBackends[kLinkBackendCount - 1];
}

LinkSelector::LinkSelector(LinkOwner* device, int32_t transportMode, const char* workPath)
    : device_(device), transportMode_(transportMode), backend_(&LinkBackendForMode(transportMode)) {
  remote_ = backend_->remoteMember != nullptr ? backend_->remoteMember(*this) : nullptr;
  active_ = remote_ != nullptr ? static_cast<CharDevice*>(remote_) : &serial;
  clipboard.BindSelector(this);
  file.BindSelector(this);
  active_->SetWorkPath(workPath);
  if (device_ != nullptr) SetTrace(device_->LinkTraceTarget());
  replyMonitor = nullptr;
  Drain();
}

LinkSelector::~LinkSelector() {
  Attach(nullptr);
}

int32_t LinkSelector::TransportModeNow() const {
  return device_ != nullptr ? device_->TransportMode() : transportMode_;
}

int32_t LinkSelector::PortIndex() const {
  return portNumber == 0 ? 0 : static_cast<int32_t>(portNumber) - 1;
}

void LinkSelector::Note(const char* prefix, const char* text) {
  if (Trace() != nullptr) Trace()->TraceLine(prefix, text, 0);
}

void LinkSelector::NoteBytes(const char* prefix, const uint8_t* bytes, int32_t n) {
  if (Trace() == nullptr) return;
  if (n > kDataTraceSize) n = kDataTraceSize;
  Trace()->TraceLine(prefix, reinterpret_cast<const char*>(bytes), n);
}

bool LinkSelector::Open() {
  Attach(active_);
  currentRate = 0;
  if (remote_ != nullptr) {
    if (remote_->Open()) return true;
    char text[96];
    FormatText(text, sizeof text, "********** Transporte por %s nao disponivel - linha nao aberta",
               backend_->name);
    Note("@ ", text);
    return false;
  }
  OpenSerial();
  return !serial.IsLineLost();
}

void LinkSelector::OpenSerial() {
  speedSetting = SpeedCode(speedSetting);
  if (!IsSpeedCode(speedSetting)) {
    // Neither a rate the printers use nor a code: the port opens at 9600 and the setting is
    // kept in the trace, where a wrong configuration can be found.
    char text[96];
    FormatText(text, sizeof text,
               "********** Velocidade nao reconhecida = %ld - abrindo a porta serial a 9600",
               static_cast<int>(speedSetting));
    Note("@ ", text);
  }
  Close();
  serial.Open(PortIndex(), 0, SerialSpeedArgument(speedSetting), 0, 0);
  currentRate = IsSpeedCode(speedSetting) ? BaudTable[speedSetting] : 0;
}

void LinkSelector::Close() {
  if (LinkBackendForMode(TransportModeNow()).remoteMember != nullptr || IsLineLost()) return;
  Drain();
  serial.Close();
}

bool LinkSelector::IsLineLost() {
  if (active_->IsLineLost()) return true;
  return device_ != nullptr && !device_->HasDeviceThread();
}

bool LinkSelector::IsDsrReady() {
  return active_->IsDsrReady();
}

void LinkSelector::TakeServerPort(int32_t port, int32_t speed) {
  if (device_ == nullptr) return;
  portNumber = static_cast<uint16_t>(port < 0 ? 0 : port);
  const int32_t code = SpeedCode(speed);
  if (code >= 1 && code < kBaudTableSize && BaudTable[code] == speed) {
    speedSetting = code;
    currentRate = speed;
  }
}

int32_t LinkSelector::VFormat(const char* format, va_list args) {
  if (format == nullptr) return 0;
  char text[kSelectorFormatSize];
  va_list copy;
  va_copy(copy, args);
  VFormatText(text, sizeof text, format, copy);
  va_end(copy);
  return Write(text, static_cast<int32_t>(std::strlen(text)));
}

int32_t LinkSelector::Write(const void* data, int32_t n) {
  if (data == nullptr || n < 1) return 0;
  if (IsLineLost()) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const bool download = bytes[0] == kGs;
  if (download) Note("! ", "********** Enviando comando de DOWNLOAD");
  if (Settings().link.dsrTestEnabled != 0 && !IsDsrReady()) {
    Note("@ ", "SEM SINAL DSR - Comando abaixo nao transmitido !!!");
    NoteBytes("? ", bytes, n);
    return 0;
  }
  NoteBytes("> ", bytes, n);
  int32_t result = FramedLink::Write(bytes, n);
  if (result != 0) {
    if (!download && replyMonitor != nullptr) replyMonitor(reinterpret_cast<const char*>(bytes), n);
    LinkFailureCount = 0;
    return result;
  }
  Note("@ ", "********** Registro abaixo nao foi recebido pelo ECF ??? nao veio ack");
  NoteBytes("? ", bytes, n);
  ++LinkFailureCount;
  if (LinkFailureCount < kReopenAfterFailures) return 0;
  if (SerialIsActive()) ReopenAfterFailures();
  LinkFailureCount = 0;
  return 0;
}

void LinkSelector::ReopenAfterFailures() {
  char text[80];
  FormatText(text, sizeof text, "********** Reabrindo a porta serial =  %d",
             static_cast<int>(portNumber == 0 ? 1 : portNumber));
  Note("@ ", text);
  OpenSerial();
  if (!serial.IsLineLost()) return;
  Note("@ ", "ERRO NA ABERTURA PORTA SERIAL");
  if (PortIndex() < kFirstExtraPortIndex) return;
  for (int32_t index = kFirstExtraPortIndex; index <= kLastExtraPortIndex; ++index) {
    FormatText(text, sizeof text, "********** Abrindo a porta serial =  %d", static_cast<int>(index + 1));
    Note("! ", text);
    serial.Open(index, 0, SerialSpeedArgument(speedSetting), 0, 0);
    if (!serial.IsLineLost()) {
      portNumber = static_cast<uint16_t>(index + 1);
      return;
    }
    Note("@ ", "ERRO NA ABERTURA PORTA SERIAL");
  }
}
