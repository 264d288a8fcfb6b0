// Fuzz target: the MFD reply interpretation fed with reply frames in order (the header, the
// register replies, the codes' effects, the follow-up reads and the booking of an item that
// link B sent), on the scripted host of the protocol tests.
//
// Input: records separated by ETX. The first is the command text link B has sent and waits for
// (its sequence character, two command digits, '|' and the fields; empty: none); each further
// record is one reply frame as the link delivers it (at most 2000 bytes, NUL-terminated).
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_records.h"
#include "fuzz_support.h"
#include "protocol/mfd_protocol.h"
#include "protocol/mfd_register_fixture.h"

namespace {

constexpr size_t kReplyMax = 2000;

struct Interpreter : MfdRecordsFixture {
  Interpreter() : linkA(nullptr, &noErrors), linkB(nullptr, &noErrors) {
    host.linkA = &linkA;
    host.linkB = &linkB;
    host.current = &linkB;
    state.replyState = &replyState;
    state.target = target;
    state.recordsLoaded = &recordsLoaded;
    state.errorLoggingGuard = &guard;
    state.logoBlock = logo;
    area->capacity.PaymentMethodCapacity = 20;
    area->capacity.NonFiscalTotalizerCapacity = 30;
    area->capacity.IcmsRateCapacity = 16;
    area->capacity.IssRateCapacity = 16;
  }

  NoErrorDevice noErrors;
  CommandBase linkA;
  CommandBase linkB;
  MfdReplyState replyState;
  MfdInterpreterState state{};
  int8_t recordsLoaded = 1;
  uint8_t guard = 0;
  uint8_t logo[kLogoBlockSize] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  std::vector<std::string> records = fuzz::SplitRecords(data, size, 9);
  auto interpreter = std::make_unique<Interpreter>();
  const std::string& command = records[0];
  if (!command.empty() && command.size() < sizeof interpreter->linkB.commandText) {
    std::memset(interpreter->linkB.commandText, 0, sizeof interpreter->linkB.commandText);
    std::memcpy(interpreter->linkB.commandText, command.data(), command.size());
    interpreter->host.linkBSequence = static_cast<uint8_t>(command[0]);
  }
  for (size_t i = 1; i < records.size(); ++i) {
    const std::string& frame = records[i];
    if (frame.size() > kReplyMax) continue;
    std::unique_ptr<char[]> copy(new char[frame.size() + 1]);
    std::memcpy(copy.get(), frame.data(), frame.size());
    copy[frame.size()] = '\0';
    int32_t length = static_cast<int32_t>(frame.size());
    InterpretMfdReply(interpreter->state, interpreter->host, copy.get(), &length);
  }
  return 0;
}
