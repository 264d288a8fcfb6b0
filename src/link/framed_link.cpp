// FramedLink: frame encoder with escapes, run compression and checksum, the ACK/NAK wait with its
// retries, and the receiver state machine with its ring of whole frames.
#include "link/framed_link.h"

#include <cstring>

#include "platform/clock.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/thread_state.h"

namespace {

constexpr uint16_t kRingMask = static_cast<uint16_t>(kRingSize - 1);
// Empty polls of the line that the ACK wait answers with a yield before it starts sleeping 1 ms.
constexpr int kSpinPolls = 200;
// The longest wait for input between two looks at the stop request and the deadline.
constexpr uint32_t kIdleWaitMs = 1;

// Bytes below 0x20 that never travel raw inside a frame body.
bool IsEscaped(uint8_t b) {
  static const uint8_t kEscapeSet[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x11, 0x13, 0x15, 0x18, 0x1B};
  for (uint8_t e : kEscapeSet)
    if (e == b) return true;
  return false;
}

bool Stopping() {
  return ThreadState.load() != 0;
}

// Pauses ms library milliseconds, ending at once when the device thread is being stopped.
void PauseUnlessStopping(uint32_t ms) {
  Deadline pause{};
  pause.Start(ms);
  while (!Stopping() && pause.Remaining() != 0)
    platform::SleepMs(pause.Remaining() < 10 ? pause.Remaining() : 10);
}

// A downstream that can wait for input is waited on (a byte ends the wait at once); other
// transports are polled, yielding the processor before they start sleeping 1 ms.
void IdlePause(CharDevice* downstream, int* idlePolls) {
  if (downstream != nullptr && downstream->WaitForInput(kIdleWaitMs)) return;
  if (++*idlePolls < kSpinPolls)
    platform::YieldProcessor();
  else
    platform::SleepMs(1);
}

}  // namespace

FramedLink::FramedLink() {
  std::memset(ring_, 0, sizeof ring_);
  std::memset(frameTrace_, 0, sizeof frameTrace_);
}

void FramedLink::Attach(CharDevice* downstream) {
  downstream_ = downstream;
  frameState_ = kFrameIdle;
  checksumExpected_ = 0;
  tentativeIndex_ = committedIndex_;
  maySend_ = 1;
}

// ---- tracing

void FramedLink::TraceText(const char* prefix, const char* text) {
  if (trace_ != nullptr) trace_->TraceLine(prefix, text, 0);
}

void FramedLink::TraceBytes(const char* prefix, const uint8_t* bytes, uint32_t count) {
  if (trace_ == nullptr) return;
  if (count == 0)
    trace_->TraceLine(prefix, "", 0);
  else
    trace_->TraceLine(prefix, reinterpret_cast<const char*>(bytes), static_cast<int32_t>(count));
}

void FramedLink::TraceFrameBytes() {
  TraceBytes("< ", frameTrace_, frameTraceCount_);
}

void FramedLink::NoteTraceByte(uint8_t byte) {
  frameTrace_[frameTraceCount_] = byte;
  frameTraceCount_ = static_cast<uint16_t>((frameTraceCount_ + 1) % kFrameTraceSize);
}

// ---- receiver

void FramedLink::Answer(uint8_t byte) {
  downstream_->WriteChar(byte);
  downstream_->Flush();
}

uint16_t FramedLink::NextCommitted() {
  if (readIndex_ == committedIndex_) return kNoChar;
  readIndex_ = static_cast<uint16_t>((readIndex_ + 1) & kRingMask);
  return ring_[readIndex_];
}

uint16_t FramedLink::ReceiveStep(bool queueMode) {
  if (downstream_ == nullptr) return kNoChar;
  for (;;) {
    if (queueMode && readIndex_ != committedIndex_) break;
    if (Stopping()) break;
    uint16_t c = downstream_->GetChar();
    if (c > 0xFF) break;
    uint8_t b = static_cast<uint8_t>(c);
    frameDeadline_.Start(kFrameSilenceMs);

    if (previousByte_ == kGs) {
      if (b == kDc1) maySend_ = 1;
      if (b == kDc3) maySend_ = 0;
    }
    uint8_t stored = b;
    if (previousByte_ == kEsc && b == kEscFrameOpen) {
      // ESC '.' opens an ESC frame; it is kept in the ring as ESC, body, '}'.
      tentativeIndex_ = committedIndex_;
      frameState_ = kFrameEsc;
      previousByte_ = kEscFrameOpen;
      stored = kEsc;
    } else if (frameState_ != kFrameStx) {
      previousByte_ = b;
    }

    if (checksumExpected_ != 0) {
      if (b == static_cast<uint8_t>(inSum & 0xFF)) {
        Answer(kAck);
        committedIndex_ = tentativeIndex_;
      } else {
        Answer(kNak);
        tentativeIndex_ = committedIndex_;
        NoteTraceByte(b);
        TraceText("># ", "NAK (check-sum nao confere) - veja reg abaixo");
        TraceFrameBytes();
      }
      frameState_ = kFrameIdle;
      checksumExpected_ = 0;
      frameTraceCount_ = 0;
      break;
    }

    if (b == kStx) {
      tentativeIndex_ = committedIndex_;
      inSum = 0;
      checksumExpected_ = 0;
      frameState_ = kFrameStx;
      frameTraceCount_ = 0;
    }
    NoteTraceByte(b);

    if (frameState_ == kFrameIdle) {
      if (b == kEtx) {
        // An ETX without its STX: the checksum after it is dropped and the frame refused.
        platform::SleepMs(50);
        downstream_->GetChar();
        Answer(kNak);
        TraceText(">? ", "NAK (veio ETX, mas nao veio STX)-veja caracteres abaixo");
        TraceFrameBytes();
        frameTraceCount_ = 0;
      }
      if (!queueMode) return b;
      continue;
    }

    if (frameState_ == kFrameStx && b == kEtx) checksumExpected_ = 1;
    uint16_t next = static_cast<uint16_t>((tentativeIndex_ + 1) & kRingMask);
    if (next == readIndex_) {
      // The ring is full: the incoming frame is dropped, the committed ones stay. The frame's
      // checksum is not awaited, so it is never acknowledged.
      char text[80];
      FormatText(text, sizeof text, "overflow insercao=%d proximo=%d sizeof(reg)=%d", static_cast<int>(next),
                 static_cast<int>(readIndex_), static_cast<int>(kRingSize));
      TraceText("! ", text);
      tentativeIndex_ = committedIndex_;
      frameState_ = kFrameIdle;
      checksumExpected_ = 0;
      continue;
    }
    tentativeIndex_ = next;
    ring_[next] = stored;
    inSum = static_cast<uint16_t>(inSum + stored);
    if (frameState_ == kFrameEsc && b == kEscFrameClose) {
      committedIndex_ = tentativeIndex_;
      frameState_ = kFrameIdle;
      frameTraceCount_ = 0;
    }
  }

  if (frameState_ == kFrameStx && frameDeadline_.Remaining() == 0) {
    Answer(kNak);
    frameState_ = kFrameIdle;
    checksumExpected_ = 0;
    tentativeIndex_ = committedIndex_;
    TraceText(">+ ", "NAK - (veio STX, mas nao veio ETX) - veja reg abaixo ");
    TraceFrameBytes();
    frameTraceCount_ = 0;
  }
  if (!queueMode) return kNoChar;
  return NextCommitted();
}

uint16_t FramedLink::GetChar() {
  return ReceiveStep(true);
}

int32_t FramedLink::Read(void* buffer, int32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  bool haveLast = false;
  uint8_t last = 0;
  auto put = [&](uint8_t b) {
    if (out != nullptr && count < n) out[count++] = b;
    last = b;
    haveLast = true;
  };
  savedReadIndex_ = readIndex_;
  uint16_t c = GetChar();
  if (c == kEsc) {
    put(kEsc);
    for (;;) {
      if (Stopping()) return 0;
      c = GetChar();
      if (c == kNoChar || c == kEscFrameClose) return count;
      if (c == kStx) break;
      put(static_cast<uint8_t>(c));
    }
  }
  if (c != kStx) return 0;
  for (;;) {
    if (Stopping()) return 0;
    c = GetChar();
    if (c == kNoChar || c == kEtx) return count;
    if (c == kDle) {
      c = GetChar();
      if (c == kNoChar) return count;
      put(static_cast<uint8_t>(c & 0x7F));
    } else if (c == kEsc) {
      c = GetChar();
      if (c == kNoChar) return count;
      for (int repeats = static_cast<int>(c) - 31; haveLast && repeats > 0 && count < n; --repeats) put(last);
    } else {
      put(static_cast<uint8_t>(c));
    }
  }
}

bool FramedLink::WaitForInput(uint32_t ms) {
  if (committedIndex_ != readIndex_) return true;  // a frame is waiting to be read
  return downstream_ != nullptr && downstream_->WaitForInput(ms);
}

int32_t FramedLink::ReadString(char* buffer, int32_t n) {
  if (buffer == nullptr || n < 1) return 0;
  int32_t count = Read(buffer, n - 1);
  buffer[count] = '\0';
  return count;
}

void FramedLink::Drain() {
  if (downstream_ != nullptr) downstream_->Drain();
  frameState_ = kFrameIdle;
  readIndex_ = savedReadIndex_ = committedIndex_ = tentativeIndex_ = 0;
  checksumExpected_ = 0;
  previousByte_ = 0;
  inSum = 0;
  std::memset(ring_, 0, sizeof ring_);
  std::memset(frameTrace_, 0, sizeof frameTrace_);
  frameTraceCount_ = 0;
}

void FramedLink::Rewind() {
  Drain();
}

// ---- sender

bool FramedLink::DownstreamWriteFailed() const {
  return downstream_ == nullptr || (downstream_->outFlags & kOutWriteFailed) != 0;
}

void FramedLink::SendRaw(uint8_t byte) {
  if (!DownstreamWriteFailed()) downstream_->WriteChar(byte);
}

void FramedLink::WriteChar(uint8_t byte) {
  if (DownstreamWriteFailed()) return;
  if (IsEscaped(byte)) {
    downstream_->WriteChar(kDle);
    outSum = static_cast<uint16_t>(outSum + kDle);
    byte = static_cast<uint8_t>(byte | 0x80);
    if (DownstreamWriteFailed()) return;
  }
  downstream_->WriteChar(byte);
  outSum = static_cast<uint16_t>(outSum + byte);
}

bool FramedLink::FrameStart() {
  // Answers, NAKs and frames already on the line are dealt with before the frame goes out; a
  // line that never goes quiet is left after one byte time-out.
  Deadline settle{};
  settle.Start(byteTimeout);
  while (ReceiveStep(false) != kNoChar) {
    if (Stopping() || settle.Remaining() == 0) break;
  }
  downstream_->outFlags = static_cast<uint16_t>(downstream_->outFlags & ~kOutWriteFailed);
  // The frame goes to the line as one burst, sent by the Flush that ends it.
  downstream_->BeginOutputBurst();
  SendRaw(kStx);
  outSum = kStx;
  return !Stopping();
}

void FramedLink::SendBody(const uint8_t* bytes, int32_t n) {
  int32_t i = 0;
  while (i < n) {
    if (Stopping()) return;
    uint8_t b = bytes[i++];
    WriteChar(b);
    uint32_t repeats = 0;
    while (i + static_cast<int32_t>(repeats) < n && bytes[i + repeats] == b && repeats < kMaxRunRepeats)
      ++repeats;
    if (repeats >= 3) {
      // ESC and the count go raw; both are counted in the checksum.
      uint8_t count = static_cast<uint8_t>(repeats + 31);
      SendRaw(kEsc);
      SendRaw(count);
      outSum = static_cast<uint16_t>(outSum + kEsc + count);
      i += static_cast<int32_t>(repeats);
    }
  }
}

uint16_t FramedLink::FrameEndAndWait() {
  SendRaw(kEtx);
  outSum = static_cast<uint16_t>(outSum + kEtx);
  SendRaw(static_cast<uint8_t>(outSum & 0xFF));
  downstream_->Flush();
  if (DownstreamWriteFailed()) return kNoChar;

  // Only ACK or NAK ends the wait early; other bytes outside a frame are stray (frames and ESC
  // frames that arrive meanwhile are received and queued as usual) and do not extend it.
  uint16_t answer = kNoChar;
  Deadline wait{};
  wait.Start(byteTimeout);
  int idlePolls = 0;
  for (;;) {
    if (Stopping() || maySend_ == 0) break;
    uint16_t c = ReceiveStep(false);
    if (c == kAck || c == kNak) {
      answer = c;
      break;
    }
    if (Stopping() || maySend_ == 0 || wait.Remaining() == 0) break;
    if (c == kNoChar) IdlePause(downstream_, &idlePolls);
  }
  if (answer == kAck)
    TraceText("<= ", "ACK");
  else if (answer == kNak)
    TraceText("<# ", "N A K");
  else
    TraceText("! ", "@@@@@ timeout - nem ack nem nak");
  return answer;
}

int32_t FramedLink::SendFrame(const uint8_t* bytes, int32_t n, const char* format, va_list* args) {
  const bool commandFrame = format != nullptr;
  if ((outStatus & kStreamError) != 0 || downstream_ == nullptr ||
      (downstream_->outStatus & kStreamError) != 0)
    return 0;
  const int32_t attempts = Settings().link.sendAttempts;
  if (attempts < 1) return 0;

  char commandCopy[kCommandTraceSize + 1];
  if (commandFrame) {
    va_list copy;
    va_copy(copy, *args);
    VFormatText(commandCopy, sizeof commandCopy, format, copy);
    va_end(copy);
  }
  const uint32_t traced =
      n < kDataTraceSize ? static_cast<uint32_t>(n) : static_cast<uint32_t>(kDataTraceSize);

  for (int32_t attempt = 1; attempt <= attempts; ++attempt) {
    if (Stopping()) return 0;
    if (attempt > 1) {
      if (commandFrame)
        TraceText("> ", commandCopy);
      else
        TraceBytes("> ", bytes, traced);
    }
    if (!FrameStart()) {
      downstream_->Flush();
      return 0;
    }
    if (commandFrame) {
      va_list copy;
      va_copy(copy, *args);
      RunFormatEngine(this, format, copy);
      va_end(copy);
    } else {
      SendBody(bytes, n);
      if (Stopping()) {
        downstream_->Flush();
        return 0;
      }
    }
    uint16_t answer = FrameEndAndWait();
    if (answer == kAck) return 1;
    if (answer == kNak) {
      if (commandFrame && attempt < attempts) PauseUnlessStopping(kNakPauseMs);
      continue;
    }
    if (!IsCtsReady()) return 0;
  }
  return 0;
}

int32_t FramedLink::VFormat(const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list copy;
  va_copy(copy, args);
  int32_t result = SendFrame(nullptr, 0, format, &copy);
  va_end(copy);
  return result;
}

int32_t FramedLink::Write(const void* bytes, int32_t n) {
  if (bytes == nullptr || n < 1) return 0;
  return SendFrame(static_cast<const uint8_t*>(bytes), n, nullptr, nullptr);
}

bool FramedLink::IsCtsReady() {
  return downstream_ != nullptr && downstream_->IsCtsReady();
}

bool FramedLink::IsDsrReady() {
  return downstream_ != nullptr && downstream_->IsDsrReady();
}
