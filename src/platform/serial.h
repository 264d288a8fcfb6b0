// Serial service: the ports COM1 to COM20 in the terms of the Windows communications API (line
// record, time-outs, escapes, purges, error and modem-status bits, Windows error codes), which
// each backend maps onto its system; an installed in-memory port stands in for a device in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Windows error codes, as every operation of this service reports them (0 = success).
constexpr uint32_t kSerialOk = 0;
constexpr uint32_t kErrorFileNotFound = 2;  // no such port
constexpr uint32_t kErrorAccessDenied = 5;  // port in use, or the device was lost (unplugged)
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorSemTimeout = 121;  // a write that did not complete in its time-out

constexpr int kSerialFirstCom = 1;
constexpr int kSerialLastCom = 20;

// Line settings, laid out field for field as the Windows DCB (28 bytes).
struct SerialDcb {
  uint32_t length;    // 28
  uint32_t baudRate;  // bits per second
  uint32_t flags;     // kDcb... bits below
  uint16_t reserved;
  uint16_t xonLimit;   // input bytes queued at most before XON is sent again
  uint16_t xoffLimit;  // free input bytes at least before XOFF is sent
  uint8_t byteSize;    // 5..8
  uint8_t parity;      // kParity...
  uint8_t stopBits;    // kStopBits...
  uint8_t xonChar;
  uint8_t xoffChar;
  uint8_t errorChar;
  uint8_t eofChar;
  uint8_t eventChar;
  uint16_t reserved1;
};
static_assert(sizeof(SerialDcb) == 28, "the DCB record is 28 bytes");
static_assert(offsetof(SerialDcb, flags) == 8 && offsetof(SerialDcb, byteSize) == 18, "DCB field positions");
constexpr uint32_t kSerialDcbLength = 28;

// Flag bits of SerialDcb::flags, at the positions of the DCB's bit fields.
constexpr uint32_t kDcbBinary = 0x0001;
constexpr uint32_t kDcbParity = 0x0002;       // parity checking
constexpr uint32_t kDcbOutxCtsFlow = 0x0004;  // output waits for CTS
constexpr uint32_t kDcbOutxDsrFlow = 0x0008;  // output waits for DSR
constexpr uint32_t kDcbDtrControlMask = 0x0030;
constexpr int kDcbDtrControlShift = 4;
constexpr uint32_t kDcbDsrSensitivity = 0x0040;
constexpr uint32_t kDcbTxContinueOnXoff = 0x0080;
constexpr uint32_t kDcbOutX = 0x0100;  // XON/XOFF on output
constexpr uint32_t kDcbInX = 0x0200;   // XON/XOFF on input
constexpr uint32_t kDcbErrorChar = 0x0400;
constexpr uint32_t kDcbNull = 0x0800;  // discard NUL bytes
constexpr uint32_t kDcbRtsControlMask = 0x3000;
constexpr int kDcbRtsControlShift = 12;
constexpr uint32_t kDcbAbortOnError = 0x4000;

// Values of the DTR and RTS control fields.
constexpr uint32_t kDtrControlDisable = 0;
constexpr uint32_t kDtrControlEnable = 1;
constexpr uint32_t kDtrControlHandshake = 2;
constexpr uint32_t kRtsControlDisable = 0;
constexpr uint32_t kRtsControlEnable = 1;
constexpr uint32_t kRtsControlHandshake = 2;
constexpr uint32_t kRtsControlToggle = 3;

constexpr uint8_t kParityNone = 0;
constexpr uint8_t kParityOdd = 1;
constexpr uint8_t kParityEven = 2;
constexpr uint8_t kParityMark = 3;
constexpr uint8_t kParitySpace = 4;

constexpr uint8_t kStopBitsOne = 0;
constexpr uint8_t kStopBitsOneAndHalf = 1;
constexpr uint8_t kStopBitsTwo = 2;

// Communication time-outs, as COMMTIMEOUTS; milliseconds. An interval of kMaxTimeout with both
// read totals 0 makes a read return at once with what has arrived.
struct SerialTimeouts {
  uint32_t readInterval;
  uint32_t readTotalMultiplier;
  uint32_t readTotalConstant;
  uint32_t writeTotalMultiplier;
  uint32_t writeTotalConstant;
};
constexpr uint32_t kMaxTimeout = 0xFFFFFFFFu;

// What ClearErrors reports besides the error bits, as COMSTAT.
struct SerialStatus {
  uint32_t flags;        // hold reasons; 0 where the system does not say
  uint32_t inputCount;   // bytes received and not yet read
  uint32_t outputCount;  // bytes written and not yet sent
};

// Escape codes of Escape (the EscapeCommFunction numbers).
constexpr uint32_t kEscapeSetRts = 3;
constexpr uint32_t kEscapeClearRts = 4;
constexpr uint32_t kEscapeSetDtr = 5;
constexpr uint32_t kEscapeClearDtr = 6;
constexpr uint32_t kEscapeResetDevice = 7;

// Bits of Purge.
constexpr uint32_t kPurgeTxAbort = 0x1;
constexpr uint32_t kPurgeRxAbort = 0x2;
constexpr uint32_t kPurgeTxClear = 0x4;
constexpr uint32_t kPurgeRxClear = 0x8;

// Error bits of ClearErrors; each is reported once and then cleared.
constexpr uint32_t kCommErrorRxOver = 0x0001;
constexpr uint32_t kCommErrorOverrun = 0x0002;
constexpr uint32_t kCommErrorRxParity = 0x0004;
constexpr uint32_t kCommErrorFrame = 0x0008;
constexpr uint32_t kCommErrorBreak = 0x0010;
constexpr uint32_t kCommErrorTxFull = 0x0100;  // a byte could not be queued for sending

// Bits of GetModemStatus.
constexpr uint32_t kModemCtsOn = 0x10;
constexpr uint32_t kModemDsrOn = 0x20;
constexpr uint32_t kModemRingOn = 0x40;
constexpr uint32_t kModemRlsdOn = 0x80;

// Bits of SetEventMask.
constexpr uint32_t kEventRxChar = 0x01;
constexpr uint32_t kEventBreak = 0x40;

// One open port, opened for exclusive reading and writing; destroying it closes the port.
// Every operation returns kSerialOk or the Windows error code of its failure. Reads and writes
// are synchronous and end by the communication time-outs. A device without modem lines
// (a pseudo-terminal, some USB adapters) reports CTS and DSR on and takes DTR and RTS escapes
// as done. A lost device (an unplugged adapter) fails with kErrorAccessDenied.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual uint32_t GetState(SerialDcb* dcb) = 0;
  virtual uint32_t SetState(const SerialDcb& dcb) = 0;
  virtual uint32_t GetTimeouts(SerialTimeouts* timeouts) = 0;
  virtual uint32_t SetTimeouts(const SerialTimeouts& timeouts) = 0;
  virtual uint32_t SetupQueues(uint32_t inputSize, uint32_t outputSize) = 0;
  virtual uint32_t SetEventMask(uint32_t mask) = 0;
  virtual uint32_t Escape(uint32_t code) = 0;
  virtual uint32_t Purge(uint32_t flags) = 0;
  // Reads and clears the pending error bits and gives the queue counts; either may be null.
  virtual uint32_t ClearErrors(uint32_t* errors, SerialStatus* status) = 0;
  virtual uint32_t GetModemStatus(uint32_t* status) = 0;
  // A write that ends by its time-out succeeds with fewer bytes written, as on Windows.
  virtual uint32_t Write(const uint8_t* bytes, uint32_t count, uint32_t* written) = 0;
  virtual uint32_t Read(uint8_t* bytes, uint32_t count, uint32_t* read) = 0;
  // Waits up to `ms` library milliseconds for input while none has been received, ending as
  // soon as a byte is there; no byte is taken from the input. False when this port cannot wait
  // so (the caller then pauses its own way); true after the wait, whether a byte came or not.
  virtual bool WaitForInput(uint32_t ms) {
    (void)ms;
    return false;
  }
};

// Opens COMn (kSerialFirstCom..kSerialLastCom): an in-memory port installed for n when there is
// one, else the system's device. Null on failure, with *error set (kErrorFileNotFound when the
// port does not exist, kErrorAccessDenied when it is in use).
std::unique_ptr<SerialPort> OpenSerialPort(int comNumber, uint32_t* error);

// The system device that COMn stands for: "\\.\COMn" on Windows; on POSIX
// "$VELTECF_ROOT/dosdevices/comn" when that entry exists (a link to a real port, a USB adapter,
// a pseudo-terminal), else "/dev/ttyS<n-1>". Empty for a number out of range.
std::string SerialDevicePath(int comNumber);

}  // namespace platform
