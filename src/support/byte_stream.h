// Byte streams: the input side (InStream), the output side (OutStream, on its own a memory sink),
// the pair of both (ByteStream) and the base of the transports and files (CharDevice).
#pragma once
#include <cstdarg>
#include <cstdint>

// The "no byte available" answer of InStream::GetChar and InStream::ReadChar.
constexpr uint16_t kNoChar = 0xFFFF;

// Bit 0 of either side's status word: the stream is closed or had an error. Formatted writes are
// refused while it is set on the output side.
constexpr uint16_t kStreamError = 0x0001;
// Bits of the output side's flag word.
constexpr uint16_t kOutByteSent = 0x0001;     // the last byte was sent
constexpr uint16_t kOutWriteFailed = 0x0002;  // a byte could not be sent: framing stops the frame

// A memory sink attached with a capacity below this clears its whole buffer first.
constexpr uint32_t kNoClearCapacity = 65535;

// Byte time-out of a CharDevice at construction (ms): the framing layer's wait for ACK or NAK.
constexpr uint16_t kDefaultByteTimeout = 3000;

class ByteStream;
class OutStream;

// Called when a byte could not be sent in time, with the stream's owner (the whole object; null
// for a bare output side).
using WriteFailureCallback = void (*)(ByteStream* owner);
// Gives the field width of the engine's '>' and '_' flags; the default calls
// OutStream::LimitHint of the stream.
using LimitHook = int32_t (*)(OutStream* stream);

int32_t DefaultLimitHook(OutStream* stream);

// Input side. All thirteen operations live here; the defaults are those of a CharDevice (no line
// to lose, keep-alive answered, nothing to re-open or to point at a work path).
class InStream {
 public:
  InStream() = default;
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;
  virtual ~InStream() = default;

  // Next byte (0..255), or kNoChar when none is available now. Base: always kNoChar.
  virtual uint16_t GetChar();
  // Calls GetChar.
  virtual uint16_t ReadChar();
  // Reads with ReadChar until a NUL byte, no byte, or n - 1 bytes; stores a terminating NUL
  // (nothing at all for n < 1). Returns the count stored before the NUL.
  virtual int32_t ReadString(char* buffer, int32_t n);
  // Reads with GetChar until n bytes or no byte; returns the count.
  virtual int32_t Read(void* buffer, int32_t n);
  // Moves to an absolute position (file stream); base: nothing, returns 0.
  virtual uint32_t Seek(uint32_t position);
  // Reserved slot; returns -1.
  virtual int32_t Spare(int32_t value);
  // Discards input: returns at once when no byte is waiting, otherwise reads until 10 ms pass
  // without a byte (or ThreadState is set, or kDrainLimitMs have passed on a line that never
  // goes quiet).
  virtual void Drain();
  // Clears the status words (both sides for a ByteStream).
  virtual void ClearErrors();
  // True when the line is gone. Default: false.
  virtual bool IsLineLost();
  // Polls the far side where there is one. Default: true.
  virtual bool KeepAlive();
  // Re-opens at another speed (serial stream). Default: nothing, returns 0.
  virtual int32_t Reopen(uint32_t baud);
  // Sets the shared directory (remote transports). Default: nothing.
  virtual void SetWorkPath(const char* path);
  // Waits up to ms for input to arrive where the transport can block until it does (a serial
  // port), taking no byte; true after such a wait, whether a byte came or not. Default: false,
  // the caller pauses its own way.
  virtual bool WaitForInput(uint32_t ms);

  // The whole object this side belongs to; null for a bare input side.
  virtual ByteStream* Owner() { return nullptr; }

  uint16_t inStatus = 0;  // bit 0 kStreamError
  uint16_t inFlags = 0;
  uint16_t inSum = 0;  // running sum of the frame being received (framing layer)
};

// Upper bound of InStream::Drain on a line that never stays silent for 10 ms.
constexpr uint32_t kDrainLimitMs = 5000;

// Output side. On its own it is a memory sink over an attached buffer; every write is bounded
// by the attached capacity.
class OutStream {
 public:
  OutStream() = default;
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
  virtual ~OutStream() = default;

  // Memory sink: re-attaches its buffer (position 0, cleared as by AttachBuffer).
  virtual void Rewind();
  // Calls WriteChar. The formatted-output engine writes through this.
  virtual void PutChar(uint8_t byte);
  // Memory sink: stores the byte when a buffer is attached and position < capacity (advancing
  // the position), else drops it. Transports send it.
  virtual void WriteChar(uint8_t byte);
  // WriteChar for each byte; returns n (0 for a null pointer or n < 1).
  virtual int32_t Write(const void* bytes, int32_t n);
  // The formatted-output engine (format_engine.h) writing through PutChar; returns 1 (non-zero:
  // done). It reads the arguments from a copy of args, so the caller may use args again.
  // Overridden by the framing layer to send one command frame.
  virtual int32_t VFormat(const char* format, va_list args);
  // Writes out buffered bytes (file stream); base: nothing.
  virtual void Flush();
  // The bytes written from now on make one burst that the next Flush sends: a transport may
  // hand them to the line together instead of one at a time. Base: nothing.
  virtual void BeginOutputBurst();
  // Reserved slot; nothing.
  virtual void Spare();
  // True when the peer lets us send. Base: true.
  virtual bool IsCtsReady();
  // True when the peer is present. Base: true.
  virtual bool IsDsrReady();
  // Field width for the engine's '>' and '_' flags; 0.
  virtual int32_t LimitHint();
  // Format with "%s\n".
  virtual int32_t PrintLine(const char* text);

  // The whole object this side belongs to; null for a bare output side (a memory sink).
  virtual ByteStream* Owner() { return nullptr; }

  // Records buffer and capacity, position 0, status bit 0 cleared; a capacity below
  // kNoClearCapacity clears the whole buffer to zero first. A null buffer detaches.
  void AttachBuffer(void* buffer, uint32_t capacity);
  // The same without clearing the buffer (formatting into a caller's area).
  void AttachBufferKeep(void* buffer, uint32_t capacity);
  // 0 when status bit 0 is set or the format is null; otherwise VFormat, and 1 when it
  // returned non-zero.
  int32_t Format(const char* format, ...);
  // Format with "%s".
  int32_t Print(const char* text);
  // While the byte is not sent (flag bit 0 clear) and the time has not run out, retries
  // WriteChar with the pending byte; returns whether it was sent.
  bool WaitWritten(uint32_t milliseconds);

  uint16_t outStatus = 0;            // bit 0 kStreamError
  uint16_t outFlags = kOutByteSent;  // kOutByteSent, kOutWriteFailed
  uint8_t pendingByte = 0;           // the byte whose sending failed, for WaitWritten
  uint8_t* buffer = nullptr;         // memory sink; null = no buffer
  uint32_t capacity = 0;             // bytes the sink may hold
  int32_t position = 0;              // write position; also the count of bytes written
  uint16_t outSum = 0;               // running sum of the bytes sent (framing) or written (file)
  WriteFailureCallback writeFailure = nullptr;
  LimitHook limitHook = DefaultLimitHook;
};

// The pair of both sides. Code that holds either side reaches the whole object through Owner().
class ByteStream : public InStream, public OutStream {
 public:
  ByteStream() = default;
  ~ByteStream() override = default;

  ByteStream* Owner() override { return this; }
  // Clears the status words of both sides.
  void ClearErrors() override;

  InStream& In() { return *this; }
  OutStream& Out() { return *this; }
};

// Base of the file stream, the serial-port stream, the remote transports and the framing layer:
// a ByteStream with a byte time-out; the status words start cleared.
class CharDevice : public ByteStream {
 public:
  CharDevice();
  ~CharDevice() override = default;

  uint16_t byteTimeout = kDefaultByteTimeout;  // ms
};
