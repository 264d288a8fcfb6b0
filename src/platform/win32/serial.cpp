// Serial service on Windows: the communications API on "\\.\COMn", with synchronous reads and
// writes; a device without modem lines (Wine on a pseudo-terminal) reports its lines present.
#include "platform/serial.h"

#include <windows.h>

#include <cstdio>

#include "platform/memory_serial_port.h"

namespace platform {
namespace {

// Drives a COM port through the Windows communications API behind the SerialPort interface,
// translating the library's control block, timeouts and status to and from the system's
// structures. OpenSerialPort is the way in: an installed memory port takes precedence, otherwise
// the device is opened and its handle passes to a port object that closes it when destroyed. Port
// calls return kSerialOk or an error code, and results travel through pointers.
void ToSystem(const SerialDcb& from, DCB* to) {
  ZeroMemory(to, sizeof *to);
  // The system checks this size, so it is set here and not taken from the caller's block.
  to->DCBlength = sizeof(DCB);
  to->BaudRate = from.baudRate;
  uint32_t f = from.flags;
  // The comparison turns a masked bit into 0 or 1. The target is one bit wide, so a masked value
  // such as 0x10 stored directly would lose its only set bit and become 0.
  to->fBinary = (f & kDcbBinary) != 0;
  to->fParity = (f & kDcbParity) != 0;
  to->fOutxCtsFlow = (f & kDcbOutxCtsFlow) != 0;
  to->fOutxDsrFlow = (f & kDcbOutxDsrFlow) != 0;
  // DTR control, like RTS control below, is a two-bit number and not a switch, so it is shifted
  // down whole.
  to->fDtrControl = (f & kDcbDtrControlMask) >> kDcbDtrControlShift;
  to->fDsrSensitivity = (f & kDcbDsrSensitivity) != 0;
  to->fTXContinueOnXoff = (f & kDcbTxContinueOnXoff) != 0;
  to->fOutX = (f & kDcbOutX) != 0;
  to->fInX = (f & kDcbInX) != 0;
  to->fErrorChar = (f & kDcbErrorChar) != 0;
  to->fNull = (f & kDcbNull) != 0;
  to->fRtsControl = (f & kDcbRtsControlMask) >> kDcbRtsControlShift;
  to->fAbortOnError = (f & kDcbAbortOnError) != 0;
  // The upper 17 bits have no named field. Carrying them over lets flags survive a trip through
  // both conversions: 0x8000 becomes 1 here and 0x8000 again in FromSystem.
  to->fDummy2 = f >> 15;
  to->XonLim = from.xonLimit;
  to->XoffLim = from.xoffLimit;
  to->ByteSize = from.byteSize;
  to->Parity = from.parity;
  to->StopBits = from.stopBits;
  to->XonChar = static_cast<char>(from.xonChar);
  to->XoffChar = static_cast<char>(from.xoffChar);
  to->ErrorChar = static_cast<char>(from.errorChar);
  to->EofChar = static_cast<char>(from.eofChar);
  to->EvtChar = static_cast<char>(from.eventChar);
}

void FromSystem(const DCB& from, SerialDcb* to) {
  *to = SerialDcb{};
  // The library's own block length, which need not equal the system's sizeof(DCB).
  to->length = kSerialDcbLength;
  to->baudRate = from.BaudRate;
  // Rebuilds the flag word in the layout that ToSystem takes apart, so a flag added to one must be
  // added to the other. The multi-bit fields are widened to uint32_t before shifting, since the 17
  // upper bits moved by 15 reach the top bit of the word.
  to->flags = (from.fBinary ? kDcbBinary : 0) | (from.fParity ? kDcbParity : 0) |
              (from.fOutxCtsFlow ? kDcbOutxCtsFlow : 0) | (from.fOutxDsrFlow ? kDcbOutxDsrFlow : 0) |
              (uint32_t{from.fDtrControl} << kDcbDtrControlShift) |
              (from.fDsrSensitivity ? kDcbDsrSensitivity : 0) |
              (from.fTXContinueOnXoff ? kDcbTxContinueOnXoff : 0) | (from.fOutX ? kDcbOutX : 0) |
              (from.fInX ? kDcbInX : 0) | (from.fErrorChar ? kDcbErrorChar : 0) |
              (from.fNull ? kDcbNull : 0) | (uint32_t{from.fRtsControl} << kDcbRtsControlShift) |
              (from.fAbortOnError ? kDcbAbortOnError : 0) | (uint32_t{from.fDummy2} << 15);
  to->xonLimit = from.XonLim;
  to->xoffLimit = from.XoffLim;
  to->byteSize = from.ByteSize;
  to->parity = from.Parity;
  to->stopBits = from.StopBits;
  to->xonChar = static_cast<uint8_t>(from.XonChar);
  to->xoffChar = static_cast<uint8_t>(from.XoffChar);
  to->errorChar = static_cast<uint8_t>(from.ErrorChar);
  to->eofChar = static_cast<uint8_t>(from.EofChar);
  to->eventChar = static_cast<uint8_t>(from.EvtChar);
}

uint32_t Result(BOOL ok) {
  if (ok) return kSerialOk;
  // Must follow the failed call directly, before another system call can replace the last error. A
  // failure that left no code is still reported as an error, kErrorGenFailure.
  DWORD error = GetLastError();
  return error != 0 ? static_cast<uint32_t>(error) : kErrorGenFailure;
}

class Win32SerialPort : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  // The port owns the handle from construction on, so nothing else may close it.
  ~Win32SerialPort() override { CloseHandle(handle_); }

  uint32_t GetState(SerialDcb* dcb) override {
    DCB d;
    ZeroMemory(&d, sizeof d);
    d.DCBlength = sizeof d;
    // On failure the caller's block is left as it was.
    if (!GetCommState(handle_, &d)) return Result(FALSE);
    FromSystem(d, dcb);
    return kSerialOk;
  }

  uint32_t SetState(const SerialDcb& dcb) override {
    DCB d;
    // All settings are replaced, not merged; to change one of them, start from the block that
    // GetState returns.
    ToSystem(dcb, &d);
    return Result(SetCommState(handle_, &d));
  }

  uint32_t GetTimeouts(SerialTimeouts* timeouts) override {
    COMMTIMEOUTS t;
    if (!GetCommTimeouts(handle_, &t)) return Result(FALSE);
    timeouts->readInterval = t.ReadIntervalTimeout;
    timeouts->readTotalMultiplier = t.ReadTotalTimeoutMultiplier;
    timeouts->readTotalConstant = t.ReadTotalTimeoutConstant;
    timeouts->writeTotalMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts->writeTotalConstant = t.WriteTotalTimeoutConstant;
    return kSerialOk;
  }

  uint32_t SetTimeouts(const SerialTimeouts& timeouts) override {
    // Needs no zeroing, as all five fields are assigned below.
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = timeouts.readInterval;
    t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    return Result(SetCommTimeouts(handle_, &t));
  }

  uint32_t SetupQueues(uint32_t inputSize, uint32_t outputSize) override {
    return Result(SetupComm(handle_, inputSize, outputSize));
  }

  uint32_t SetEventMask(uint32_t mask) override { return Result(SetCommMask(handle_, mask)); }

  uint32_t Escape(uint32_t code) override {
    // Kept in a variable because the outcome may be overruled: only the codes from kEscapeSetRts
    // to kEscapeClearDtr count as done when unsupported, and others keep their error.
    uint32_t result = Result(EscapeCommFunction(handle_, code));
    // Wine on a pseudo-terminal: the lines do not exist, which counts as done.
    if (result == kErrorNotSupported && code >= kEscapeSetRts && code <= kEscapeClearDtr) return kSerialOk;
    return result;
  }

  uint32_t Purge(uint32_t flags) override { return Result(PurgeComm(handle_, flags)); }

  uint32_t ClearErrors(uint32_t* errors, SerialStatus* status) override {
    DWORD found = 0;
    COMSTAT s;
    ZeroMemory(&s, sizeof s);
    // Besides reporting the errors this call clears them, so the next one does not show them
    // again. Either pointer may be null, but errors passed over that way are gone.
    if (!ClearCommError(handle_, &found, &s)) return Result(FALSE);
    if (errors) *errors = found;
    if (status) {
      // Packs the separate state bits into one word: output held for CTS together with a received
      // end-of-file character gives 0x01 | 0x20 = 0x21.
      status->flags = (s.fCtsHold ? 0x01u : 0) | (s.fDsrHold ? 0x02u : 0) | (s.fRlsdHold ? 0x04u : 0) |
                      (s.fXoffHold ? 0x08u : 0) | (s.fXoffSent ? 0x10u : 0) | (s.fEof ? 0x20u : 0) |
                      (s.fTxim ? 0x40u : 0);
      status->inputCount = s.cbInQue;
      status->outputCount = s.cbOutQue;
    }
    return kSerialOk;
  }

  uint32_t GetModemStatus(uint32_t* status) override {
    DWORD lines = 0;
    // Only the not-supported error is replaced by a fixed answer; any other failure is returned
    // with the status untouched.
    uint32_t result = Result(GetCommModemStatus(handle_, &lines));
    if (result == kErrorNotSupported) {
      // No modem lines (Wine on a pseudo-terminal): as a three-wire cable looped back.
      *status = kModemCtsOn | kModemDsrOn;
      return kSerialOk;
    }
    if (result != kSerialOk) return result;
    *status = lines;
    return kSerialOk;
  }

  uint32_t Write(const uint8_t* bytes, uint32_t count, uint32_t* written) override {
    DWORD n = 0;
    // The count is handed over even when the write fails, so a caller can see how much went out.
    BOOL ok = WriteFile(handle_, bytes, count, &n, nullptr);
    *written = n;
    return Result(ok);
  }

  uint32_t Read(uint8_t* bytes, uint32_t count, uint32_t* read) override {
    DWORD n = 0;
    // When a read timeout runs out the call still succeeds, with fewer bytes than asked or none,
    // so callers must look at the count and not only at the result.
    BOOL ok = ReadFile(handle_, bytes, count, &n, nullptr);
    *read = n;
    return Result(ok);
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::string SerialDevicePath(int comNumber) {
  // A number outside the supported range gives an empty path, which OpenSerialPort reports as
  // kErrorFileNotFound.
  if (comNumber < kSerialFirstCom || comNumber > kSerialLastCom) return std::string();
  char path[16];
  // The device prefix is required from COM10 on, where the plain name no longer opens. It takes 7
  // characters, which leaves 8 for the number and one for the NUL.
  std::snprintf(path, sizeof path, "\\\\.\\COM%d", comNumber);
  return path;
}

std::unique_ptr<SerialPort> OpenSerialPort(int comNumber, uint32_t* error) {
  bool installed = false;
  std::unique_ptr<SerialPort> memory = OpenInstalledMemorySerialPort(comNumber, &installed, error);
  // The flag decides, not the pointer: an installed memory port that gave null ends the call with
  // null and does not fall through to a real device.
  if (installed) return memory;
  std::string path = SerialDevicePath(comNumber);
  if (path.empty()) {
    *error = kErrorFileNotFound;
    return nullptr;
  }
  // Serial devices must be opened unshared and with OPEN_EXISTING. Without FILE_FLAG_OVERLAPPED
  // reads and writes block until they finish or time out, which Read and Write rely on when they
  // pass no overlapped structure.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_NO_BUFFERING, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = static_cast<uint32_t>(GetLastError());
    return nullptr;
  }
  *error = kSerialOk;
  return std::make_unique<Win32SerialPort>(h);
}

}  // namespace platform
