// The emulated dot-matrix printer on the line: it collects the ESC '.' ... '}' commands from a
// pseudo-terminal (bytes outside a command are ignored), has MatrixPrinter carry each one out
// once its '}' came, writes the reply frames back, and plays the line faults a test asks for.
// Every decoded command is logged.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "matrix_printer.h"
#include "pty_port.h"

namespace emulator {

class MatrixWire {
 public:
  MatrixWire(PtyPort* port, const MatrixConfig& config = MatrixConfig());
  ~MatrixWire();
  MatrixWire(const MatrixWire&) = delete;
  MatrixWire& operator=(const MatrixWire&) = delete;

  bool Start();
  void Stop();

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
  // The cable out so that the library sees its line lost: the pseudo-terminal hangs up and its
  // link goes away. Reconnect makes a new one at the same link.
  void HangUp();
  bool Reconnect(std::string* error);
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

  // The commands decoded since the last ClearLog, from ESC to '}' as the bytes came, with
  // " (busy)", " (refused)", " (silent)" or " (lost)" appended when so answered.
  std::vector<std::string> Commands() const;
  // Every event of the line: "rx <text>", "tx <text>", "garbage <hex>", "byte <hex>", ...
  std::vector<std::string> Log() const;
  void ClearLog();
  // Waits until at least n commands were decoded (or ms passed); the count then.
  size_t WaitCommands(size_t n, uint32_t ms);
  // Waits until every queued reply went out (or ms passed); true when idle.
  bool WaitIdle(uint32_t ms);

 private:
  struct Outgoing {
    std::string bytes;
    uint64_t dueMs = 0;
  };
  void Run();
  void Feed(uint8_t byte, uint64_t now, std::string* stray);     // lock held
  void HandleCommand(const std::string& command, uint64_t now);  // lock held
  void Pump(uint64_t now);                                       // lock held
  void Note(const std::string& line);                            // lock held
  uint64_t NowMs() const;

  PtyPort* port_;
  MatrixConfig initialConfig_;
  MatrixPrinter printer_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  bool running_ = false;
  // The command being collected: empty outside one, ESC alone after an ESC.
  std::string pending_;
  std::deque<Outgoing> outbox_;
  std::vector<std::string> commands_;
  std::vector<std::string> log_;
  int silence_ = 0, lose_ = 0, late_ = 0, garbage_ = 0;
  int silenceCode_ = -1, loseCode_ = -1;
  uint32_t replyDelayMs_ = 0, lateMs_ = 0;
  std::string garbageBytes_;
  bool pulled_ = false;
  bool hungUp_ = false;
  uint32_t noiseSpeed_ = 0;
  std::string linkPath_;
};

// Text with the bytes outside 0x20..0x7E and '%' written as %XX.
std::string MatrixEscaped(const std::string& text);

}  // namespace emulator
