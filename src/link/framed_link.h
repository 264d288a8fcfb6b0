// FramedLink: the printer's link protocol over a byte transport. It frames, escapes, compresses
// and check-sums what the drivers send and waits for ACK or NAK; its receiver checks incoming
// frames, answers them and queues them in a ring until a driver reads them; it follows the
// printer's GS DC1 / GS DC3 flow control.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "link/line_lock.h"
#include "link/link_trace.h"
#include "support/byte_stream.h"
#include "support/deadline.h"
#include "support/text_helpers.h"

// Control bytes of the link (its DLE is support's kDle).
constexpr uint8_t kStx = 0x02, kEtx = 0x03, kAck = 0x06, kDc1 = 0x11, kDc3 = 0x13, kNak = 0x15, kEsc = 0x1B,
                  kGs = 0x1D;
// Opening and closing characters of an ESC frame (ESC '.' ... '}').
constexpr uint8_t kEscFrameOpen = 0x2E, kEscFrameClose = 0x7D;

// Frame states of the receiver.
constexpr uint8_t kFrameIdle = 0, kFrameStx = 2, kFrameEsc = 27;

constexpr uint32_t kRingSize = 8192;         // receive ring, bytes (indexes of 13 bits)
constexpr uint32_t kFrameTraceSize = 1024;   // raw bytes of the frame being received
constexpr uint32_t kFrameSilenceMs = 4000;   // an STX frame without a byte for this long is NAKed
constexpr uint32_t kNakPauseMs = 200;        // pause before a command frame is sent again
constexpr int32_t kCommandTraceSize = 1200;  // characters of a command kept for the trace
constexpr int32_t kDataTraceSize = 1999;     // bytes of a data frame kept for the trace
constexpr uint32_t kMaxRunRepeats = 224;     // repeats one ESC, r + 31 run can carry

class FramedLink : public CharDevice {
 public:
  FramedLink();
  ~FramedLink() override = default;

  // Sets the transport (null: no line; every operation then does nothing), leaves the frame
  // being received, and allows sending.
  void Attach(CharDevice* downstream);
  CharDevice* Downstream() const { return downstream_; }
  // The trace target (the device's spy log); null writes no trace.
  void SetTrace(LinkTrace* trace) { trace_ = trace; }
  LinkTrace* Trace() const { return trace_; }

  // Input side.
  uint16_t GetChar() override;                           // the next queued byte, or kNoChar
  int32_t ReadString(char* buffer, int32_t n) override;  // one frame, NUL-terminated
  int32_t Read(void* buffer, int32_t n) override;        // one frame from the ring
  void Drain() override;                                 // downstream drained, receiver reset
  bool WaitForInput(uint32_t ms) override;               // the downstream's wait

  // Output side.
  void Rewind() override;                                      // as Drain
  void WriteChar(uint8_t byte) override;                       // the escaped body writer
  int32_t Write(const void* bytes, int32_t n) override;        // one data frame; 1 when acknowledged
  int32_t VFormat(const char* format, va_list args) override;  // one command frame; 1 when ACKed
  bool IsCtsReady() override;
  bool IsDsrReady() override;

  // One step of the receiver. Queue mode (GetChar): reads until a frame is committed or the line
  // is quiet, then gives the next committed byte or kNoChar. Single mode (the sender's waits):
  // gives the first byte received outside a frame (ACK, NAK, ...) or kNoChar.
  uint16_t ReceiveStep(bool queueMode);

  bool MaySend() const { return maySend_ != 0; }
  // One exchange at a time on this line: whoever writes a frame and reads its reply, or polls
  // the line, holds it.
  LineLock& ExchangeLock() { return exchangeLock_; }
  uint8_t FrameState() const { return frameState_; }

 private:
  // One frame with its attempts: a command frame when format is given (formatted from *args),
  // else a data frame of the bytes.
  int32_t SendFrame(const uint8_t* bytes, int32_t n, const char* format, va_list* args);
  bool FrameStart();
  void SendBody(const uint8_t* bytes, int32_t n);
  void SendRaw(uint8_t byte);
  uint16_t FrameEndAndWait();
  void Answer(uint8_t byte);
  void TraceText(const char* prefix, const char* text);
  void TraceBytes(const char* prefix, const uint8_t* bytes, uint32_t count);
  void TraceFrameBytes();
  void NoteTraceByte(uint8_t byte);
  bool DownstreamWriteFailed() const;
  uint16_t NextCommitted();

  CharDevice* downstream_ = nullptr;
  LinkTrace* trace_ = nullptr;
  uint16_t previousByte_ = 0;  // last byte received outside an STX frame
  uint8_t frameState_ = kFrameIdle;
  Deadline frameDeadline_{};       // restarted by every received byte
  uint16_t readIndex_ = 0;         // last byte read out of the ring
  uint16_t savedReadIndex_ = 0;    // read index at the start of the last frame read
  uint16_t committedIndex_ = 0;    // last byte of the whole frames received
  uint16_t tentativeIndex_ = 0;    // last byte of the frame being received
  uint16_t checksumExpected_ = 0;  // ETX ended an STX frame: the next byte is its checksum
  uint8_t ring_[kRingSize];
  uint8_t frameTrace_[kFrameTraceSize];
  uint16_t frameTraceCount_ = 0;
  uint8_t maySend_ = 1;  // GS DC1 sets it, GS DC3 clears it
  LineLock exchangeLock_;
};
