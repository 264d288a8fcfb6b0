// The emulated MFD printer's line: frame decoding, ACK/NAK both ways, reply pacing and faults.
#include "mfd_wire.h"

#include <cctype>

namespace emulator {

namespace {

constexpr uint32_t kAckWaitMs = 1000;  // the printer sends a reply frame again after this
constexpr int kReplyAttempts = 3;      // sends of one reply frame before it is given up
constexpr uint8_t kCan = 0x18;         // with ACK before it: the library stops a transfer

}  // namespace

MfdWire::MfdWire(PtyPort* port, const MfdConfig& config)
    : SerialLine(port), initialConfig_(config), printer_(config) {}

MfdWire::~MfdWire() {
  Stop();
}

void MfdWire::DropQueued() {
  outbox_.clear();
  awaitingAck_ = false;
}

void MfdWire::ForgetInput() {
  decoder_.Reset();
}

uint32_t MfdWire::ListenSpeed() const {
  return printer_.Config().baud;
}

bool MfdWire::Idle() const {
  return outbox_.empty() && !awaitingAck_;
}

void MfdWire::LogCleared() {
  executions_.clear();
}

void MfdWire::DropAcks(int count) {
  std::lock_guard<std::mutex> g(lock_);
  dropAcks_ = count;
}
void MfdWire::LoseAcks(int count, int onlyCommand) {
  std::lock_guard<std::mutex> g(lock_);
  loseAcks_ = count;
  loseAcksCommand_ = onlyCommand;
}
void MfdWire::LoseReplies(int count, int onlyCommand) {
  std::lock_guard<std::mutex> g(lock_);
  loseReplies_ = count;
  loseRepliesCommand_ = onlyCommand;
}
void MfdWire::NakFrames(int count) {
  std::lock_guard<std::mutex> g(lock_);
  nakFrames_ = count;
}
void MfdWire::SpoilChecksums(int count) {
  std::lock_guard<std::mutex> g(lock_);
  spoil_ = count;
}
void MfdWire::Silence(int count) {
  std::lock_guard<std::mutex> g(lock_);
  silence_ = count;
}
void MfdWire::SetReplyDelay(uint32_t ms) {
  std::lock_guard<std::mutex> g(lock_);
  replyDelayMs_ = ms;
}

void MfdWire::DuplicateReplies(int count) {
  std::lock_guard<std::mutex> g(lock_);
  duplicate_ = count;
}
void MfdWire::PowerCycleAfterNext() {
  std::lock_guard<std::mutex> g(lock_);
  powerCycleAfterNext_ = true;
}

void MfdWire::AimFaults(int command) {
  std::lock_guard<std::mutex> g(lock_);
  aimedCommand_ = command;
}

void MfdWire::PullCable(bool pulled) {
  std::lock_guard<std::mutex> g(lock_);
  pulled_ = pulled;
  if (pulled) {
    DropQueued();
    ForgetInput();
  }
}

void MfdWire::SetSpeed(uint32_t baud) {
  std::lock_guard<std::mutex> g(lock_);
  printer_.MutableConfig().baud = baud;
}

uint32_t MfdWire::Speed() const {
  std::lock_guard<std::mutex> g(lock_);
  return printer_.Config().baud;
}

void MfdWire::ForgetLine() {
  DropQueued();
  ForgetInput();
  lastCommand_.clear();
  lastReplies_.clear();
}

void MfdWire::Restart() {
  ForgetLine();
  printer_.PowerCycle();
  Note("power-cycle");
}

void MfdWire::PowerCycle() {
  std::lock_guard<std::mutex> g(lock_);
  Restart();
}

void MfdWire::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  ForgetLine();
  dropAcks_ = loseAcks_ = nakFrames_ = spoil_ = silence_ = duplicate_ = loseReplies_ = 0;
  loseAcksCommand_ = -1;
  loseRepliesCommand_ = -1;
  powerCycleAfterNext_ = false;
  aimedCommand_ = -1;
  replyDelayMs_ = 0;
  pulled_ = false;
  printer_ = MfdPrinter(initialConfig_);
  commands_.clear();
  log_.clear();
  executions_.clear();
}

void MfdWire::RefuseNext(int count, int code, const uint8_t status[5], int onlyCommand) {
  std::lock_guard<std::mutex> g(lock_);
  printer_.RefuseNext(count, code, status, onlyCommand);
}

void MfdWire::BusyNext(int count) {
  std::lock_guard<std::mutex> g(lock_);
  printer_.BusyNext(count);
}

void MfdWire::OmitRegister(char letter, int count) {
  std::lock_guard<std::mutex> g(lock_);
  printer_.OmitRegister(letter, count);
}

std::vector<std::pair<std::string, int>> MfdWire::Executions() const {
  std::lock_guard<std::mutex> g(lock_);
  return executions_;
}

void MfdWire::Queue(const std::vector<Bytes>& replies, uint64_t now, bool spoilable) {
  bool first = true;
  for (const Bytes& body : replies) {
    Outgoing out;
    out.bytes = body;
    out.dueMs = first ? now + replyDelayMs_ : 0;
    if (first && spoilable && spoil_ > 0) {
      --spoil_;
      out.attempts = -1;  // the first send carries a wrong checksum
    }
    first = false;
    outbox_.push_back(out);
  }
}

void MfdWire::HandleEvent(const WireEvent& e, uint64_t now) {
  if (e.kind == WireEvent::kStray) {
    uint8_t b = e.raw.empty() ? 0 : e.raw[0];
    if (b == kAck || b == kNak) {
      Note(b == kAck ? "ack-in" : "nak-in");
      if (awaitingAck_ && !outbox_.empty()) {
        awaitingAck_ = false;
        if (b == kAck || outbox_.front().attempts >= kReplyAttempts) {
          outbox_.pop_front();
        } else {
          outbox_.front().dueMs = now;  // send it again at once
        }
      }
    } else if (b == kCan) {
      // ACK CAN ends a reading sent over the line: the data blocks not yet sent are dropped,
      // the end notice and the final reply still go.
      Note("cancel");
      printer_.CancelMemoryTransfer();
      for (auto it = outbox_.begin(); it != outbox_.end();) {
        bool inFlight = awaitingAck_ && it == outbox_.begin();
        bool block = it->framed && it->bytes.size() > 3 && it->bytes[3] == '>';
        it = block && !inFlight ? outbox_.erase(it) : it + 1;
      }
    } else {
      Note("byte " + HexText(e.raw));
    }
    return;
  }
  if (e.kind == WireEvent::kEscCommand) {
    Note("esc " + HexText(e.body));
    if (e.body == Bytes{'2', '7', '1'}) {
      std::string answer = printer_.ProbeAnswer();
      Outgoing out;
      out.bytes.push_back(kEsc);
      out.bytes.insert(out.bytes.end(), answer.begin(), answer.end());
      out.framed = false;
      out.dueMs = now + replyDelayMs_;
      outbox_.push_back(out);
      Note("probe");
    }
    return;
  }
  Note("rx " + HexText(e.body));
  if (!e.checksumOk || e.malformed) {
    uint8_t nak = kNak;
    port_->Write(&nak, 1);
    Note("nak");
    return;
  }
  std::string text(e.body.begin(), e.body.end());
  // The command number: the two digits after the sequence character. The counted faults hit every
  // frame, or those of the command they are aimed at.
  const int number = e.body.size() >= 3 && std::isdigit(e.body[1]) != 0 && std::isdigit(e.body[2]) != 0
                         ? (e.body[1] - '0') * 10 + (e.body[2] - '0')
                         : -1;
  const bool aimed = aimedCommand_ < 0 || aimedCommand_ == number;
  if (aimed && nakFrames_ > 0) {
    --nakFrames_;
    uint8_t nak = kNak;
    port_->Write(&nak, 1);
    Note("nak");
    commands_.push_back(text + " (nak)");
    return;
  }
  if (aimed && dropAcks_ > 0) {
    --dropAcks_;
    Note("no-ack");
    commands_.push_back(text + " (no ack)");
    return;
  }
  // An ACK lost on the way: the printer took the frame and runs it, the library hears no ACK and
  // sends the frame again.
  const bool ackLost = loseAcks_ > 0 && (loseAcksCommand_ < 0 || loseAcksCommand_ == number);
  if (ackLost) {
    --loseAcks_;
    Note("ack-lost");
  } else {
    uint8_t ack = kAck;
    port_->Write(&ack, 1);
    Note("ack");
  }
  if (aimed && silence_ > 0) {
    --silence_;
    commands_.push_back(text + " (silent)");
    return;
  }
  // The same frame again (its ACK was lost on the way): answer as before, do not run it twice. A
  // memory request asked again is answered afresh (its block may have come spoilt).
  if (!e.body.empty() && e.body[0] != '*' && e.body == lastCommand_ && !MfdPrinter::IsMemoryRequest(e.body)) {
    commands_.push_back(text + " (repeat)");
    Queue(lastReplies_, now, aimed);
    return;
  }
  const bool repliesLost = loseReplies_ > 0 && (loseRepliesCommand_ < 0 || loseRepliesCommand_ == number);
  if (repliesLost) --loseReplies_;
  Execute(e.body, ackLost ? text + " (ack lost)" : repliesLost ? text + " (reply lost)" : text);
  if (aimed && powerCycleAfterNext_) {
    // Executed, and the power goes before the answer: the restart forgets the line as it does.
    powerCycleAfterNext_ = false;
    Restart();
    return;
  }
  if (repliesLost) return;
  Queue(lastReplies_, now, aimed);
  if (aimed && duplicate_ > 0) {
    --duplicate_;
    Queue(lastReplies_, now, false);  // the same frames once more, each waiting for its ACK
  }
}

void MfdWire::Execute(const Bytes& body, const std::string& logged) {
  commands_.push_back(logged);
  lastCommand_ = body;
  lastReplies_ = printer_.Execute(body);
  // The command without its sequence character (one byte) counts one execution more.
  const std::string command(body.begin() + (body.empty() ? 0 : 1), body.end());
  auto counted = executions_.begin();
  while (counted != executions_.end() && counted->first != command) ++counted;
  if (counted == executions_.end())
    executions_.emplace_back(command, 1);
  else
    ++counted->second;
}

void MfdWire::Pump(uint64_t now) {
  if (awaitingAck_) {
    if (now < ackDeadline_) return;
    awaitingAck_ = false;
    Note("ack-timeout");
    if (outbox_.front().attempts >= kReplyAttempts) outbox_.pop_front();
  }
  while (!outbox_.empty() && outbox_.front().dueMs <= now) {
    Outgoing& out = outbox_.front();
    if (!out.framed) {
      port_->Write(out.bytes.data(), out.bytes.size());
      Note("tx " + HexText(out.bytes));
      outbox_.pop_front();
      continue;
    }
    EncodeOptions options;
    options.wrongChecksum = out.attempts < 0;
    out.attempts = out.attempts < 0 ? 1 : out.attempts + 1;
    Bytes frame = EncodeFrame(out.bytes, options);
    port_->Write(frame.data(), frame.size());
    Note("tx " + HexText(out.bytes));
    awaitingAck_ = true;
    ackDeadline_ = now + kAckWaitMs;
    return;
  }
  if (outbox_.empty()) changed_.notify_all();
}

void MfdWire::Received(const uint8_t* bytes, size_t count, uint64_t now) {
  std::vector<WireEvent> events;
  for (size_t i = 0; i < count; ++i) {
    // The logo's rows come raw once the library took the notice of command 59.
    if (printer_.PendingLogoBytes() > 0 && !awaitingAck_) {
      logoRows_.push_back(bytes[i]);
      if (logoRows_.size() >= printer_.PendingLogoBytes()) {
        Note("logo rows " + std::to_string(logoRows_.size()));
        Queue(printer_.ReceiveLogo(logoRows_), now, false);
        logoRows_.clear();
      }
      continue;
    }
    decoder_.Feed(bytes[i], &events);
    if (printer_.PendingLogoBytes() > 0) {
      for (const WireEvent& e : events) HandleEvent(e, now);
      events.clear();
    }
  }
  for (const WireEvent& e : events) HandleEvent(e, now);
}

}  // namespace emulator
