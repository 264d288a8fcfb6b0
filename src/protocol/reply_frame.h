// ReplyFrame: the receive buffer of the printer's raw reply frames ('.' ... '}'), bound to a byte
// stream; the dot-matrix link and the port detection collect their replies with it.
#pragma once
#include <cstdint>

class InStream;

constexpr int kReplyFrameSize = 1200;            // the buffer, NUL included
constexpr uint16_t kReplyFrameKept = 1199;       // characters kept of one frame
constexpr uint32_t kReplyFrameCompleteMs = 1000;  // a frame completes within this of its '.'

class ReplyFrame {
 public:
  // Clears the whole frame and binds it to the stream (null: nothing is ever received).
  explicit ReplyFrame(InStream* source = nullptr);

  // Binds the frame to another stream (the frame is cleared).
  void Bind(InStream* source);
  // True when a complete frame ('.' up to the first '}', both kept) arrived within the time; a
  // frame once begun has kReplyFrameCompleteMs from its '.' on. Bytes before a '.' and after a
  // complete frame are ignored until the next '.'. False when the time ran out or ThreadState
  // became non-zero.
  bool Receive(uint32_t milliseconds);

  uint8_t inFrame = 0;              // a frame has begun and its '}' has not come
  char data[kReplyFrameSize] = {};  // the frame's characters from its '.' on, NUL-terminated
  uint16_t length = 0;              // characters kept
  InStream* stream = nullptr;
};
