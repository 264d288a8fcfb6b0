// Serial port layer: the table of COM1 to COM16 over the platform serial service.
#include "link/serial_port_layer.h"

#include <memory>
#include <mutex>

using platform::SerialDcb;
using platform::SerialPort;
using platform::SerialStatus;
using platform::SerialTimeouts;

const uint32_t PortBaudTable[kPortBaudTableSize] = {110,  300,   1200,  2400,  4800,
                                                    9600, 19200, 38400, 57600, 115200};

namespace {

// Line-state bits, as last set through this layer.
constexpr uint8_t kLineDtr = 0x01;
constexpr uint8_t kLineRts = 0x02;

// The DCB flags an open keeps (fBinary, fParity, fTXContinueOnXoff, fErrorChar and the reserved
// high bits) and sets (fBinary, fTXContinueOnXoff): no CTS or DSR flow, DTR and RTS control
// disabled, no DSR sensitivity, no XON/XOFF, no NUL stripping, no abort on error.
constexpr uint32_t kOpenKeptFlags = 0xFFFF8483u;
constexpr uint32_t kOpenSetFlags = platform::kDcbBinary | platform::kDcbTxContinueOnXoff;

constexpr uint8_t kXonChar = 0x11;
constexpr uint8_t kXoffChar = 0x13;

// Reads return at once with what has arrived; a write may take 5 ms per byte plus 20 ms.
constexpr SerialTimeouts kOpenTimeouts = {platform::kMaxTimeout, 0, 0, 5, 20};

constexpr uint32_t kEventMask = platform::kEventRxChar | platform::kEventBreak;

struct PortEntry {
  std::unique_ptr<SerialPort> handle;  // null while closed
  uint8_t lineState = 0;
  uint8_t pushedBack = 0;  // returned once by PortGetByte when non-zero
  SerialDcb dcb{};
  SerialTimeouts savedTimeouts{};  // the port's own, written back at close
  uint32_t lost = 0;
};

// The table and the shared records. The link layer is driven by one thread at a time; the
// lock only keeps a stray second thread from tearing an entry.
struct PortTable {
  std::mutex lock;
  PortEntry ports[kPortCount];
  uint32_t defaultSpeed = 9600;
  uint8_t defaultByteSize = 8;
  uint8_t defaultParity = platform::kParityNone;
  uint8_t defaultStopBits = platform::kStopBitsOne;
  SerialStatus status{};
  uint32_t lastError = 0;
};

PortTable& Table() {
  static PortTable table;
  return table;
}

bool ValidIndex(int32_t index) {
  return index >= 0 && index < kPortCount;
}

uint32_t SpeedToRate(uint32_t speed) {
  return speed < kPortBaudTableSize ? PortBaudTable[speed] : speed;
}

void NoteErrorLocked(PortTable& t, int32_t index) {
  if (t.lastError != platform::kErrorAccessDenied) return;
  PortEntry& e = t.ports[index];
  e.handle.reset();
  e.lost = 1;
}

// Records a service result; a failure goes through PortNoteError. True when it failed.
bool Failed(PortTable& t, int32_t index, uint32_t error) {
  t.lastError = error;
  if (error == platform::kSerialOk) return false;
  NoteErrorLocked(t, index);
  return true;
}

// Asserts DTR and RTS again as the line state records them (writing the DCB drops them).
void ReassertLines(PortTable& t, int32_t index) {
  PortEntry& e = t.ports[index];
  if (e.handle && (e.lineState & kLineDtr)) Failed(t, index, e.handle->Escape(platform::kEscapeSetDtr));
  if (e.handle && (e.lineState & kLineRts)) Failed(t, index, e.handle->Escape(platform::kEscapeSetRts));
}

int32_t WriteStateAndReassert(PortTable& t, int32_t index) {
  PortEntry& e = t.ports[index];
  Failed(t, index, e.handle->SetState(e.dcb));
  ReassertLines(t, index);
  return kPortOk;
}

uint32_t ModemStatusLocked(PortTable& t, int32_t index) {
  PortEntry& e = t.ports[index];
  uint32_t lines = 0;
  if (Failed(t, index, e.handle->GetModemStatus(&lines))) return 0;
  return lines;
}

int32_t SetLine(int32_t index, char letter, uint8_t bit, uint32_t setCode, uint32_t clearCode) {
  PortTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!ValidIndex(index)) return kPortBadIndex;
  PortEntry& e = t.ports[index];
  if (!e.handle) return kPortNotOpen;
  switch (letter) {
    case 'S':
      e.lineState |= bit;
      return Failed(t, index, e.handle->Escape(setCode)) ? 0 : 1;
    case 'C':
      e.lineState &= static_cast<uint8_t>(~bit);
      return Failed(t, index, e.handle->Escape(clearCode)) ? 0 : 1;
    case 'R':
      return e.lineState & bit;
    default:
      return kPortBadLetter;
  }
}

// The common start of every operation but PortOpen: the table locked, the index and the open
// port checked. `entry` is null when `code` is to be returned.
struct OpenPort {
  explicit OpenPort(int32_t index) : table(Table()), guard(table.lock) {
    if (!ValidIndex(index)) {
      code = kPortBadIndex;
      return;
    }
    if (!table.ports[index].handle) {
      code = kPortNotOpen;
      return;
    }
    entry = &table.ports[index];
  }
  PortTable& table;
  std::lock_guard<std::mutex> guard;
  PortEntry* entry = nullptr;
  int32_t code = kPortOk;
};

}  // namespace

int32_t PortOpen(int32_t index, uint32_t inputQueueSize, uint32_t outputQueueSize) {
  PortTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!ValidIndex(index)) return kPortBadIndex;
  PortEntry& e = t.ports[index];
  if (e.handle) {  // one entry per port: the earlier open is closed, not leaked
    e.handle->SetTimeouts(e.savedTimeouts);
    e.handle.reset();
  }
  uint32_t error = platform::kSerialOk;
  e.handle = platform::OpenSerialPort(index + 1, &error);
  t.lastError = error;
  if (!e.handle) return kPortSystemError;
  // A fresh handle is not lost; the lines start low (the DCB below disables their control).
  e.lost = 0;
  e.lineState = 0;
  e.pushedBack = 0;
  if (Failed(t, index, e.handle->GetTimeouts(&e.savedTimeouts))) return kPortSystemError;
  e.dcb = SerialDcb{};
  e.dcb.length = platform::kSerialDcbLength;
  if (Failed(t, index, e.handle->GetState(&e.dcb))) return kPortSystemError;
  e.dcb.length = platform::kSerialDcbLength;
  e.dcb.baudRate = SpeedToRate(t.defaultSpeed);
  e.dcb.byteSize = t.defaultByteSize;
  e.dcb.parity = t.defaultParity;
  e.dcb.stopBits = t.defaultStopBits;
  e.dcb.flags = (e.dcb.flags & kOpenKeptFlags) | kOpenSetFlags;
  e.dcb.xonChar = kXonChar;
  e.dcb.xoffChar = kXoffChar;
  uint16_t limit = static_cast<uint16_t>(inputQueueSize <= 512 ? inputQueueSize / 4 : 128);
  e.dcb.xonLimit = limit;
  e.dcb.xoffLimit = limit;
  if (Failed(t, index, e.handle->SetState(e.dcb))) return kPortSystemError;
  if (Failed(t, index, e.handle->SetupQueues(inputQueueSize, outputQueueSize))) return kPortSystemError;
  if (Failed(t, index, e.handle->Escape(platform::kEscapeResetDevice))) return kPortSystemError;
  if (Failed(t, index, e.handle->ClearErrors(nullptr, &t.status))) return kPortSystemError;
  if (Failed(t, index, e.handle->SetEventMask(kEventMask))) return kPortSystemError;
  if (Failed(t, index, e.handle->SetTimeouts(kOpenTimeouts))) return kPortSystemError;
  return kPortOk;
}

int32_t PortClose(int32_t index) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  p.table.lastError = p.entry->handle->SetTimeouts(p.entry->savedTimeouts);
  p.entry->lost = 0;
  p.entry->handle.reset();
  return 1;
}

int32_t PortSetSpeed(int32_t index, uint32_t speed) {
  if (index == -1) {
    PortTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.defaultSpeed = speed;
    return 1;
  }
  OpenPort p(index);
  if (!p.entry) return p.code;
  p.entry->dcb.baudRate = SpeedToRate(speed);
  return Failed(p.table, index, p.entry->handle->SetState(p.entry->dcb)) ? 0 : 1;
}

int32_t PortSetLineFormat(int32_t index, uint8_t parity, uint8_t stopBits, uint8_t byteSize) {
  if (index == -1) {
    PortTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.defaultParity = parity;
    t.defaultStopBits = stopBits;
    t.defaultByteSize = byteSize;
    return kPortOk;
  }
  OpenPort p(index);
  if (!p.entry) return p.code;
  p.entry->dcb.parity = parity;
  p.entry->dcb.stopBits = stopBits;
  p.entry->dcb.byteSize = byteSize;
  return WriteStateAndReassert(p.table, index);
}

int32_t PortSetHandshake(int32_t index, char letter) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  using namespace platform;
  uint32_t& f = p.entry->dcb.flags;
  switch (letter) {
    case 'H':
      f = (f & ~(kDcbRtsControlMask | kDcbOutX | kDcbInX)) | kDcbOutxCtsFlow |
          (kRtsControlHandshake << kDcbRtsControlShift);
      break;
    case 'N':
      f &= ~(kDcbOutxCtsFlow | kDcbOutX | kDcbInX | kDcbRtsControlMask);
      break;
    case 'S':
      f = (f & ~(kDcbOutxCtsFlow | kDcbRtsControlMask)) | kDcbOutX | kDcbInX;
      break;
    default:
      return kPortOk;
  }
  return WriteStateAndReassert(p.table, index);
}

int32_t PortSetDtr(int32_t index, char letter) {
  return SetLine(index, letter, kLineDtr, platform::kEscapeSetDtr, platform::kEscapeClearDtr);
}

int32_t PortSetRts(int32_t index, char letter) {
  return SetLine(index, letter, kLineRts, platform::kEscapeSetRts, platform::kEscapeClearRts);
}

int32_t PortPutByte(int32_t index, uint8_t byte) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  uint32_t written = 0;
  if (Failed(p.table, index, p.entry->handle->Write(&byte, 1, &written))) return kPortSystemError;
  if (written != 1) {  // the write time-out passed: the byte did not go out
    p.table.lastError = platform::kErrorSemTimeout;
    return kPortSystemError;
  }
  return kPortOk;
}

int32_t PortPutBytes(int32_t index, const uint8_t* bytes, uint32_t count, uint32_t* written) {
  *written = 0;
  OpenPort p(index);
  if (!p.entry) return p.code;
  if (count == 0) return kPortOk;
  if (Failed(p.table, index, p.entry->handle->Write(bytes, count, written))) return kPortSystemError;
  if (*written != count) {  // the write time-out passed before the last bytes went out
    p.table.lastError = platform::kErrorSemTimeout;
    return kPortSystemError;
  }
  return kPortOk;
}

int32_t PortGetByte(int32_t index) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  if (p.entry->pushedBack != 0) {
    int32_t byte = p.entry->pushedBack;
    p.entry->pushedBack = 0;
    return byte;
  }
  if (Failed(p.table, index, p.entry->handle->ClearErrors(nullptr, &p.table.status))) return kPortSystemError;
  if (p.table.status.inputCount == 0) return kPortNoByte;
  uint8_t byte = 0;
  uint32_t read = 0;
  if (Failed(p.table, index, p.entry->handle->Read(&byte, 1, &read))) return kPortSystemError;
  return read == 1 ? byte : kPortNoByte;
}

int32_t PortPushBackByte(int32_t index, uint8_t byte) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  p.entry->pushedBack = byte;
  return kPortOk;
}

namespace {

int32_t Purge(int32_t index, uint32_t flags) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  Failed(p.table, index, p.entry->handle->Purge(flags));
  return kPortOk;
}

}  // namespace

int32_t PortPurgeOutput(int32_t index) {
  return Purge(index, platform::kPurgeTxClear);
}

int32_t PortPurgeInput(int32_t index) {
  return Purge(index, platform::kPurgeRxClear);
}

namespace {

int32_t QueueCount(int32_t index, bool output) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  if (Failed(p.table, index, p.entry->handle->ClearErrors(nullptr, &p.table.status))) return 0;
  uint32_t n = output ? p.table.status.outputCount : p.table.status.inputCount;
  return n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

}  // namespace

int32_t PortOutputCount(int32_t index) {
  return QueueCount(index, true);
}

int32_t PortInputCount(int32_t index) {
  return QueueCount(index, false);
}

int32_t PortWaitForInput(int32_t index, uint32_t ms) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  if (p.entry->pushedBack != 0) return 1;
  return p.entry->handle->WaitForInput(ms) ? 1 : 0;
}

int32_t PortErrors(int32_t index, uint32_t mask) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  uint32_t errors = 0;
  if (Failed(p.table, index, p.entry->handle->ClearErrors(&errors, &p.table.status))) errors = 0;
  return static_cast<int32_t>(errors & mask & 0x7FFFFFFFu);
}

int32_t PortModemStatus(int32_t index) {
  OpenPort p(index);
  if (p.code == kPortNotOpen) return 0;
  if (!p.entry) return p.code;
  return static_cast<int32_t>(ModemStatusLocked(p.table, index) & 0x7FFFFFFFu);
}

int32_t PortCts(int32_t index) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  return static_cast<int32_t>(ModemStatusLocked(p.table, index) & platform::kModemCtsOn);
}

int32_t PortDsr(int32_t index) {
  OpenPort p(index);
  if (!p.entry) return p.code;
  return static_cast<int32_t>(ModemStatusLocked(p.table, index) & platform::kModemDsrOn);
}

int32_t PortIsLost(int32_t index) {
  PortTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!ValidIndex(index)) return kPortBadIndex;
  PortEntry& e = t.ports[index];
  if (e.lost) return 1;  // the loss closed the port: the flag still answers
  if (!e.handle) return kPortNotOpen;
  ModemStatusLocked(t, index);
  return static_cast<int32_t>(e.lost);
}

void PortNoteError(int32_t index) {
  PortTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (ValidIndex(index) && t.ports[index].handle) NoteErrorLocked(t, index);
}

uint32_t PortLastError() {
  PortTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.lastError;
}
