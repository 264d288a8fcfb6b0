// The emulated dot-matrix printer on the line: it collects the ESC '.' ... '}' commands from a
// pseudo-terminal (bytes outside a command are ignored), has MatrixPrinter carry each one out
// once its '}' came, writes the reply frames back, and plays the line faults a test asks for.
// Every decoded command is logged.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "matrix_printer.h"
#include "pty_port.h"
#include "serial_line.h"

namespace emulator {

// The line's Commands are the decoded commands, from ESC to '}' as the bytes came, with
// " (busy)", " (refused)", " (silent)" or " (lost)" appended when so answered; its Log every event
// of the line: "rx <text>", "tx <text>", "garbage <hex>", "byte <hex>", ...
class MatrixWire : public SerialLine {
 public:
  MatrixWire(PtyPort* port, const MatrixConfig& config = MatrixConfig());
  ~MatrixWire() override;

  // Line faults, each for the next count commands (0 ends it); with onlyCode 0..99 for the next
  // count commands of that code, the others untouched.
  void Silence(int count, int onlyCode = -1);      // the command is neither carried out nor answered
  void LoseReplies(int count, int onlyCode = -1);  // the command is carried out, its reply never leaves
  void SetReplyDelay(uint32_t ms);           // every reply waits this long after the command's '}'
  void LateReplies(int count, uint32_t ms);  // the next count replies wait ms (instead)
  // Before each of the next count replies these bytes go out (a noisy line).
  void Garbage(int count, const std::string& bytes);
  void PullCable(bool pulled);  // nothing is read or answered while pulled
  // The speed the printer listens at (0 every speed): bytes that come at another speed are noise.
  void SetSpeed(uint32_t baud);
  void PowerCycle();  // forgets the line state and what was queued; CRO + 1
  // A new printer as configured at construction: fresh state, no faults, the cable in, the logs
  // empty (one emulator program serves every test of a run).
  void Reset();

  // Runs f on the printer under the wire's lock (reads and changes of the state, command faults).
  template <typename F>
  auto WithPrinter(F f) -> decltype(f(*static_cast<MatrixPrinter*>(nullptr))) {
    std::lock_guard<std::mutex> guard(lock_);
    return f(printer_);
  }

 private:
  struct Outgoing {
    std::string bytes;
    uint64_t dueMs = 0;
  };
  void Received(const uint8_t* bytes, size_t count, uint64_t now) override;
  void Pump(uint64_t now) override;
  void DropQueued() override;
  void ForgetInput() override;
  uint32_t ListenSpeed() const override;
  bool Idle() const override;
  void Feed(uint8_t byte, uint64_t now, std::string* stray);     // lock held
  void HandleCommand(const std::string& command, uint64_t now);  // lock held

  MatrixConfig initialConfig_;
  MatrixPrinter printer_;
  // The command being collected: empty outside one, ESC alone after an ESC.
  std::string pending_;
  std::deque<Outgoing> outbox_;
  int silence_ = 0, lose_ = 0, late_ = 0, garbage_ = 0;
  int silenceCode_ = -1, loseCode_ = -1;
  uint32_t replyDelayMs_ = 0, lateMs_ = 0;
  std::string garbageBytes_;
};

// Text with the bytes outside 0x20..0x7E and '%' written as %XX.
std::string MatrixEscaped(const std::string& text);

}  // namespace emulator
