// ReplyFrame: collecting one raw reply frame from a byte stream within a time.
#include "protocol/reply_frame.h"

#include <cstring>

#include "platform/clock.h"
#include "support/byte_stream.h"
#include "support/deadline.h"
#include "support/thread_state.h"

namespace {

// Bytes are polled one at a time from the bound stream and gathered in data until a '}' closes the
// frame. The frame's state outlives a Receive call, so a frame cut off by the time limit can be
// continued by the next call.
constexpr uint8_t kFrameOpen = '.';
constexpr uint8_t kFrameClose = '}';

}  // namespace

ReplyFrame::ReplyFrame(InStream* source) {
  Bind(source);
}

void ReplyFrame::Bind(InStream* source) {
  inFrame = 0;
  std::memset(data, 0, sizeof data);
  length = 0;
  stream = source;
}

bool ReplyFrame::Receive(uint32_t milliseconds) {
  Deadline deadline{};
  deadline.Start(milliseconds);
  bool lastEmpty = false;
  while (deadline.Remaining() > 0 && ThreadState == 0) {
    uint16_t c = stream != nullptr ? stream->GetChar() : kNoChar;
    if (c == kNoChar) {
      lastEmpty = true;
      continue;
    }
    lastEmpty = false;
    if (c == kFrameOpen && inFrame == 0) {
      std::memset(data, 0, sizeof data);
      length = 0;
      // The new limit replaces what was left of the old one: after Receive(200), a '.' at 150 ms
      // moves the end to about 1150 ms.
      deadline.Start(kReplyFrameCompleteMs);
    }
    bool accepted = (length == 0 && c == kFrameOpen) ||
                    (length != 0 && static_cast<uint8_t>(data[length - 1]) != kFrameClose);
    if (!accepted) continue;
    // At 1199 characters the NUL takes the last byte, data[1199]; further characters are dropped,
    // yet a '}' among them still ends the frame.
    if (length < kReplyFrameKept) {
      data[length++] = static_cast<char>(c);
      data[length] = '\0';
    }
    inFrame = 1;
    if (c == kFrameClose) {
      inFrame = 0;
      return true;
    }
  }
  if (lastEmpty) platform::SleepMs(0);
  return false;
}
