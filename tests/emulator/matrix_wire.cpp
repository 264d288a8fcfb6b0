// The emulated dot-matrix printer's line: command collection, reply pacing and line faults.
#include "matrix_wire.h"

#include <stdio.h>

namespace emulator {

namespace {

// Bytes from the port are gathered into one command at a time, carried out by the printer and
// answered through a queue of timed replies. Received passes the bytes to Feed, Feed hands a
// finished command to HandleCommand, and Pump later writes the replies that have fallen due. The
// fault counters a test sets are consulted in HandleCommand and count down as they are used. The
// public setters take the lock themselves; Feed, HandleCommand and the short overrides take none.
constexpr char kEsc = 0x1B;
constexpr size_t kLongestCommand = 2100;  // longer without its '}' is noise

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char c : bytes) {
    snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out;
}

}  // namespace

std::string MatrixEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == '%') {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The configuration is held twice: the printer's copy can change at run time, as SetSpeed does,
// while initialConfig_ stays as given for Reset.
MatrixWire::MatrixWire(PtyPort* port, const MatrixConfig& config)
    : SerialLine(port), initialConfig_(config), printer_(config) {}

// Stop is called here, while the members and overrides of this class still exist; once this
// destructor is done, a virtual call from the base no longer reaches them.
MatrixWire::~MatrixWire() {
  Stop();
}

// Takes no lock, because PullCable calls it with lock_ held and a std::mutex cannot be locked
// twice by one thread.
void MatrixWire::DropQueued() {
  outbox_.clear();
}

void MatrixWire::ForgetInput() {
  pending_.clear();
}

uint32_t MatrixWire::ListenSpeed() const {
  return printer_.Config().baud;
}

bool MatrixWire::Idle() const {
  return outbox_.empty();
}

void MatrixWire::Silence(int count, int onlyCode) {
  std::lock_guard<std::mutex> g(lock_);
  silence_ = count;
  silenceCode_ = onlyCode;
}
void MatrixWire::LoseReplies(int count, int onlyCode) {
  std::lock_guard<std::mutex> g(lock_);
  lose_ = count;
  loseCode_ = onlyCode;
}
void MatrixWire::SetReplyDelay(uint32_t ms) {
  std::lock_guard<std::mutex> g(lock_);
  replyDelayMs_ = ms;
}
void MatrixWire::LateReplies(int count, uint32_t ms) {
  std::lock_guard<std::mutex> g(lock_);
  late_ = count;
  lateMs_ = ms;
}
void MatrixWire::Garbage(int count, const std::string& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  garbage_ = count;
  garbageBytes_ = bytes;
}

void MatrixWire::PullCable(bool pulled) {
  std::lock_guard<std::mutex> g(lock_);
  pulled_ = pulled;
  if (pulled) {
    DropQueued();
    ForgetInput();
  }
  Note(pulled ? "pull" : "plug");
}

void MatrixWire::SetSpeed(uint32_t baud) {
  std::lock_guard<std::mutex> g(lock_);
  printer_.MutableConfig().baud = baud;
}

// Armed faults, the reply delay and a pulled cable outlast a power cycle; only Reset clears those.
void MatrixWire::PowerCycle() {
  std::lock_guard<std::mutex> g(lock_);
  outbox_.clear();
  pending_.clear();
  printer_.PowerCycle();
  Note("power-cycle");
}

void MatrixWire::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  outbox_.clear();
  pending_.clear();
  silence_ = lose_ = late_ = garbage_ = 0;
  silenceCode_ = loseCode_ = -1;
  replyDelayMs_ = lateMs_ = 0;
  garbageBytes_.clear();
  pulled_ = false;
  printer_ = MatrixPrinter(initialConfig_);
  commands_.clear();
  log_.clear();
}

// A command starts at ESC '.' and ends with its first '}'; an ESC inside one starts it again.
void MatrixWire::Feed(uint8_t byte, uint64_t now, std::string* stray) {
  char c = static_cast<char>(byte);
  if (c == kEsc) {
    // A command cut off by a new ESC is reported as stray; a lone ESC before another is dropped
    // without a note.
    if (!pending_.empty() && pending_.size() > 1) *stray += pending_;
    pending_.assign(1, kEsc);
    return;
  }
  if (pending_.empty()) {
    *stray += c;
    return;
  }
  if (pending_.size() == 1 && c != '.') {
    *stray += pending_ + c;
    pending_.clear();
    return;
  }
  pending_ += c;
  if (c == '}') {
    std::string command;
    // The swap leaves pending_ empty before the command runs, so the next byte starts outside a
    // command.
    command.swap(pending_);
    HandleCommand(command, now);
  } else if (pending_.size() > kLongestCommand) {
    *stray += pending_;
    pending_.clear();
  }
}

void MatrixWire::HandleCommand(const std::string& command, uint64_t now) {
  Note("rx " + MatrixEscaped(command));
  // The command's code (the two digits behind ESC '.'), -1 for another command.
  int code = -1;
  // ESC '.' '1' '4' gives 1 * 10 + 4 = 14; the size test keeps shorter commands from being indexed
  // past their end.
  if (command.size() >= 4 && command[2] >= '0' && command[2] <= '9' && command[3] >= '0' && command[3] <= '9')
    code = (command[2] - '0') * 10 + (command[3] - '0');
  // Tested before Execute, so a silenced command leaves the printer's state as it was.
  if (silence_ > 0 && (silenceCode_ < 0 || silenceCode_ == code)) {
    --silence_;
    commands_.push_back(command + " (silent)");
    return;
  }
  std::vector<std::string> replies = printer_.Execute(command);
  std::string suffix;
  // The command's own reply is the last frame (the printer's unsolicited frames go ahead of it).
  if (!replies.empty() && replies.back().size() > 1 && replies.back()[1] == '-')
    suffix = replies.back().size() == 13 && replies.back()[2] == 'P' ? " (busy)" : " (refused)";
  // Execute has already run, so the command's effect stands although no reply is queued.
  if (lose_ > 0 && (loseCode_ < 0 || loseCode_ == code)) {
    --lose_;
    commands_.push_back(command + suffix + " (lost)");
    changed_.notify_all();
    return;
  }
  commands_.push_back(command + suffix);
  uint32_t delay = replyDelayMs_;
  if (late_ > 0) {
    --late_;
    delay = lateMs_;
  }
  bool first = true;
  for (const std::string& reply : replies) {
    Outgoing out;
    if (first && garbage_ > 0) {
      --garbage_;
      out.bytes = garbageBytes_;
    }
    out.bytes += reply;
    // Only the first frame carries the delay. With now 1000 and delay 200 it is due at 1200; the
    // others have 0 but wait behind it in the queue and follow at once.
    out.dueMs = first ? now + delay : 0;
    first = false;
    outbox_.push_back(out);
  }
  changed_.notify_all();
}

void MatrixWire::Pump(uint64_t now) {
  while (!outbox_.empty() && outbox_.front().dueMs <= now) {
    // A reference into the queue, so the write and the note must come before pop_front.
    const Outgoing& out = outbox_.front();
    port_->Write(reinterpret_cast<const uint8_t*>(out.bytes.data()), out.bytes.size());
    Note("tx " + MatrixEscaped(out.bytes));
    outbox_.pop_front();
  }
  if (outbox_.empty()) changed_.notify_all();
}

void MatrixWire::Received(const uint8_t* bytes, size_t count, uint64_t now) {
  std::string stray;
  for (size_t i = 0; i < count; ++i) Feed(bytes[i], now, &stray);
  if (!stray.empty()) Note("byte " + Hex(stray));
}

}  // namespace emulator
