// Serial-port stream over the port layer.
#include "link/serial_port_stream.h"

#include "link/serial_port_layer.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "settings/settings.h"
#include "support/deadline.h"
#include "support/thread_state.h"

uint8_t DsrFailed = 0;

namespace {

constexpr uint32_t kQueueSize = 16384;  // input and output queues of the port
constexpr int kReadPolls = 20;
constexpr uint32_t kSendTryMs = 2000;  // one round of tries to send a byte
constexpr int kSendTriesPerPause = 500;
constexpr uint32_t kFailurePauseMs = 50;
constexpr uint32_t kRetryMs = 1000;

struct SpeedIndex {
  uint32_t rate;
  uint32_t index;  // of the port layer's speed table
};
const SpeedIndex kSpeedIndexes[] = {{9600, 5}, {19200, 6}, {38400, 7}, {57600, 8}, {115200, 9}};

uint32_t PortSpeedArgument(uint32_t speed) {
  for (const SpeedIndex& s : kSpeedIndexes)
    if (s.rate == speed) return s.index;
  return speed;
}

void ReportPrinterOff(const char* text) {
  DsrFailed = 1;
  platform::DebugOutput(text);
}

}  // namespace

SerialPortStream::SerialPortStream() = default;

SerialPortStream::~SerialPortStream() {
  Close();
}

int32_t SerialPortStream::Open(int32_t port, uint8_t keptByteValue, uint32_t speedSetting,
                               uint8_t handshakeSetting, uint32_t keptWordValue) {
  keptWord = keptWordValue;
  speed = speedSetting;
  uint32_t portSpeed = PortSpeedArgument(speedSetting);

  SendBurst();
  ClearErrors();
  portNumber = static_cast<uint8_t>(port);
  keptByte = keptByteValue;
  handshake = handshakeSetting;
  outFlags &= static_cast<uint16_t>(~kOutWriteFailed);
  inFlags &= static_cast<uint16_t>(~kOutWriteFailed);

  Close();
  inStatus &= static_cast<uint16_t>(~kStreamError);
  outStatus &= static_cast<uint16_t>(~kStreamError);

  int32_t result = PortOpen(port, kQueueSize, kQueueSize);
  PortSetLineFormat(port, 0, 0, 8);
  PortSetSpeed(port, portSpeed);
  PortSetHandshake(port, handshake != 0 ? 'H' : 'N');
  PortSetRts(port, 'S');
  PortSetDtr(port, 'S');
  PortPurgeOutput(port);
  PortPurgeInput(port);

  if (result == kPortOk) {
    // The port may have been lost on the way (the steps above close it then).
    int32_t errors = PortErrors(port, platform::kCommErrorTxFull);
    if (errors == kPortBadIndex || errors == kPortNotOpen) {
      portIndex = -1;
      return errors;
    }
    portIndex = port;
  } else {
    PortClose(port);
    portIndex = -1;
  }
  return result;
}

int32_t SerialPortStream::Close() {
  SendBurst();
  if (portIndex == -1) return -1;
  PortPurgeOutput(portIndex);
  PortPurgeInput(portIndex);
  PortSetRts(portIndex, 'C');
  PortSetDtr(portIndex, 'C');
  int32_t result = PortClose(portIndex);
  portIndex = -1;
  return result;
}

int32_t SerialPortStream::Reopen(uint32_t baud) {
  return Open(portNumber, keptByte, baud, handshake, keptWord);
}

uint16_t SerialPortStream::GetChar() {
  if (bursting_) SendBurst();
  if (portIndex == -1) {
    ReportPrinterOff("ECF DESLIGADO");
    return kNoChar;
  }
  for (int poll = 0; poll < kReadPolls; ++poll) {
    if (!IsDsrReady()) ReportPrinterOff("ECF DESLIGADO");
    if (PortInputCount(portIndex) > 0) {
      int32_t byte = PortGetByte(portIndex);
      if (byte >= 0 && byte <= 255) return static_cast<uint16_t>(byte);
    }
  }
  return kNoChar;
}

void SerialPortStream::WriteChar(uint8_t byte) {
  if (outStatus & kStreamError) return;
  Deadline round{};
  round.Start(kSendTryMs);
  // The first round of tries begins at once: the time only ends the rounds after it.
  bool first = true;
  while (first || round.Remaining() > 0) {
    first = false;
    if (ThreadState.load() != 0) {
      outFlags &= static_cast<uint16_t>(~kOutByteSent);  // stopping: the byte did not go out
      return;
    }
    if (!IsDsrReady()) ReportPrinterOff("SEM DSR");
    for (int tries = 0; tries < kSendTriesPerPause; ++tries) {
      // A byte the port refused (its write time-out passed) is tried again, not taken as sent.
      if (IsCtsReady() && PortErrors(portIndex, platform::kCommErrorTxFull) == 0 &&
          PortOutputCount(portIndex) == 0 && (bursting_ || PortPutByte(portIndex, byte) == kPortOk)) {
        if (bursting_) burst_.push_back(byte);
        outFlags |= kOutByteSent;
        return;
      }
    }
    platform::SleepMs(1);
  }

  outFlags &= static_cast<uint16_t>(~kOutByteSent);
  if (outFlags & kOutWriteFailed) return;
  pendingByte = byte;
  outFlags |= kOutWriteFailed;
  BusyDelay(kFailurePauseMs);
  // The retry of OutStream::WaitWritten, ended at once by a stop of the device thread.
  Deadline retry{};
  retry.Start(kRetryMs);
  while ((outFlags & kOutByteSent) == 0 && retry.Remaining() > 0 && ThreadState.load() == 0)
    WriteChar(pendingByte);
  if (outFlags & kOutByteSent) {
    outFlags &= static_cast<uint16_t>(~kOutWriteFailed);
  } else if (ThreadState.load() == 0 && writeFailure != nullptr) {
    writeFailure(this);
  }
}

void SerialPortStream::BeginOutputBurst() {
  if (portIndex != -1) bursting_ = true;
}

void SerialPortStream::Flush() {
  SendBurst();
}

void SerialPortStream::SendBurst() {
  bursting_ = false;
  if (burst_.empty()) return;
  std::vector<uint8_t> bytes;
  bytes.swap(burst_);  // a failure callback that closes the stream finds no burst
  uint32_t written = 0;
  if (portIndex != -1) PortPutBytes(portIndex, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  for (size_t i = written; i < bytes.size(); ++i) {
    if (outFlags & kOutWriteFailed) break;
    WriteChar(bytes[i]);
  }
  bytes.clear();
  if (burst_.empty()) burst_.swap(bytes);  // the room is kept for the next burst
}

bool SerialPortStream::IsCtsReady() {
  if (portIndex == -1) return false;
  if (handshake == kHandshakeNoCtsTest || Settings().link.ctsTestEnabled == 0) return true;
  return PortCts(portIndex) == static_cast<int32_t>(platform::kModemCtsOn);
}

bool SerialPortStream::IsDsrReady() {
  if (Settings().link.dsrTestEnabled == 0) return true;
  if (portIndex == -1) return false;
  return PortDsr(portIndex) > 0;
}

bool SerialPortStream::WaitForInput(uint32_t ms) {
  if (bursting_) SendBurst();
  if (portIndex == -1) return false;
  return PortWaitForInput(portIndex, ms) == 1;
}

bool SerialPortStream::IsLineLost() {
  const int32_t index = portIndex.load();
  if (index == -1) return true;
  return PortIsLost(index) != 0;
}
