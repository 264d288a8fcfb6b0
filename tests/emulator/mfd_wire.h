// The emulated MFD printer on the line: it decodes the library's frames on a pseudo-terminal,
// acknowledges them, answers through MfdPrinter with framed and escaped replies (each waiting
// for the library's ACK, sent again on NAK), answers the raw detection probe, and plays the
// line faults a test asks for. Every decoded command is logged.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link_wire.h"
#include "mfd_printer.h"
#include "pty_port.h"
#include "serial_line.h"

namespace emulator {

// The line's Commands are the command texts decoded, as the bytes came (sequence character
// first), repeated frames of the link layer logged again with "(repeat)" appended; its Log every
// event of the line: "rx <hex>", "tx <hex>", "ack", "nak", "probe", "nak-in", "ack-in". WaitIdle
// waits for the last reply's ACK too.
class MfdWire : public SerialLine {
 public:
  MfdWire(PtyPort* port, const MfdConfig& config = MfdConfig());
  ~MfdWire() override;

  // Line faults, each for the next count command frames (0 ends it); with AimFaults, only
  // frames of that command number count.
  void DropAcks(int count);         // the frame is not acknowledged and not executed
  // The frame is executed and answered, its ACK lost on the way (only frames of command number
  // onlyCommand count, when it is not -1).
  void LoseAcks(int count, int onlyCommand = -1);
  // The frame is acknowledged and executed, its replies lost on the way (onlyCommand as above).
  void LoseReplies(int count, int onlyCommand = -1);
  void NakFrames(int count);        // the frame is answered NAK and not executed
  void SpoilChecksums(int count);   // the first reply frame goes out with a wrong checksum
  void Silence(int count);          // ACK, but no reply (and the command is not executed)
  void SetReplyDelay(uint32_t ms);  // every reply frame waits this long after the ACK
  void DuplicateReplies(int count);  // the replies go out twice (each copy framed and acknowledged)
  // The next command is acknowledged and executed, then the printer restarts before it answers.
  void PowerCycleAfterNext();
  void AimFaults(int command);      // the line faults hit frames of this command only (-1: every frame)
  void PullCable(bool pulled);      // nothing is read or answered while pulled
  // The speed the printer listens at (0 every speed): bytes that come while the library holds the
  // line at another speed are noise to it, so neither frames nor the detection probe are answered.
  void SetSpeed(uint32_t baud);
  uint32_t Speed() const;
  void PowerCycle();  // forgets the line state and what was queued; CRO + 1
  // A new printer as configured at construction: fresh state, no faults, no delay, the cable in,
  // the logs empty (one emulator program serves every test of a run).
  void Reset();
  // Command faults (MfdPrinter).
  void RefuseNext(int count, int code, const uint8_t status[5], int onlyCommand = -1);
  void BusyNext(int count);
  void OmitRegister(char letter, int count);

  // Runs f on the printer under the wire's lock (reads and changes of the state).
  template <typename F>
  auto WithPrinter(F f) -> decltype(f(*static_cast<MfdPrinter*>(nullptr))) {
    std::lock_guard<std::mutex> guard(lock_);
    return f(printer_);
  }

  // How often each command was executed since the last ClearLog: one entry per command text
  // without its sequence character, in the order of its first execution.
  std::vector<std::pair<std::string, int>> Executions() const;

 private:
  struct Outgoing {
    Bytes bytes;
    uint64_t dueMs = 0;
    bool framed = true;  // waits for the library's ACK
    int attempts = 0;
  };
  void Received(const uint8_t* bytes, size_t count, uint64_t now) override;
  void Pump(uint64_t now) override;
  void DropQueued() override;
  void ForgetInput() override;
  uint32_t ListenSpeed() const override;
  bool Idle() const override;
  void LogCleared() override;
  void HandleEvent(const WireEvent& e, uint64_t now);           // lock held
  // Queues reply frames (lock held); a pending wrong checksum goes on the first when spoilable.
  void Queue(const std::vector<Bytes>& replies, uint64_t now, bool spoilable = true);
  // Runs a decoded command on the printer (lock held): logged, counted, its replies kept.
  void Execute(const Bytes& body, const std::string& logged);
  // The line state, what was queued and the last command and its replies forgotten (lock held).
  void ForgetLine();
  void Restart();  // ForgetLine, and the printer restarts: CRO + 1 (lock held)

  MfdConfig initialConfig_;
  MfdPrinter printer_;
  FrameDecoder decoder_;
  Bytes logoRows_;  // the raw rows of a logo being sent (command 59)
  std::deque<Outgoing> outbox_;
  bool awaitingAck_ = false;
  uint64_t ackDeadline_ = 0;
  Bytes lastCommand_;
  std::vector<Bytes> lastReplies_;
  std::vector<std::pair<std::string, int>> executions_;
  int dropAcks_ = 0, loseAcks_ = 0, nakFrames_ = 0, spoil_ = 0, silence_ = 0, duplicate_ = 0,
      loseReplies_ = 0;
  int loseAcksCommand_ = -1;
  int loseRepliesCommand_ = -1;
  bool powerCycleAfterNext_ = false;
  int aimedCommand_ = -1;
  uint32_t replyDelayMs_ = 0;
};

}  // namespace emulator
