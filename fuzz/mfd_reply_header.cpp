// Fuzz target: the header of an MFD reply (its valid range, the status bytes, the data blocks
// of a reading into a buffer) and its hand-over to a link that waits for it.
//
// Input: byte 0 chooses the case (bit 0: a buffer reading is under way, its capacity from bits
// 1..6; bit 7: the link waits for the reply's own sequence and command), the rest is the reply
// frame as the link delivers it (NUL-terminated, at most 2000 bytes).
#include "protocol/mfd_reply_header.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "protocol/command_base.h"

namespace {

class Host : public ReplyHeaderHost {
 public:
  const char* ErrorText(int16_t code) override { return code == 0 ? "" : "texto do erro"; }
  const char* CodePage() override { return "ISO-8859-1"; }
  void InterruptCapture() override {}
  void RefreshReplyDeadline() override {}
};

class NoErrorDevice : public CommandDevice {
 public:
  int16_t SetCommandError(CommandBase*, int16_t code, const char*) override { return code; }
};

constexpr size_t kReplyMax = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1 || size - 1 > kReplyMax) return 0;
  const uint8_t options = data[0];
  const size_t length = size - 1;
  // Exactly the bytes received and their NUL: a read past them shows.
  std::unique_ptr<char[]> reply(new char[length + 1]);
  std::memcpy(reply.get(), data + 1, length);
  reply[length] = '\0';

  Host host;
  MfdReplyState state;
  auto area = std::make_unique<DeviceStatusArea>();
  auto printing = std::make_unique<PrintingRecord>();
  std::memset(area.get(), 0, sizeof *area);
  std::memset(printing.get(), 0, sizeof *printing);
  const uint32_t capacity = (options >> 1) & 0x3F;
  std::unique_ptr<char[]> reading(new char[capacity + 1]);
  if ((options & 1) != 0) state.readingBuffer = {reading.get(), capacity, 0};

  NoErrorDevice device;
  CommandBase link(nullptr, &device);
  if (length >= 3 && (options & 0x80) != 0) {
    link.sent = 1;
    link.awaitingReply = 1;
    link.expectedSequence = static_cast<uint8_t>(reply[0]);
    link.pendingCommand = static_cast<uint16_t>((reply[1] - '0') * 10 + (reply[2] - '0'));
  }
  uint16_t lastSequence = 0;
  MatchPendingReply(&link, reply.get(), static_cast<int32_t>(length), host, &lastSequence);
  int32_t checked = static_cast<int32_t>(length);
  if (CheckReplyHeader(state, *area, *printing, host, reply.get(), checked)) {
    if (checked < 0 || checked > static_cast<int32_t>(length)) __builtin_trap();
  }
  if (state.readingBuffer.position > capacity) __builtin_trap();
  return 0;
}
