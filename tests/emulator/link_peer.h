// The link peer: plays the printer's side of the link framing on a pseudo-terminal. It decodes
// the library's frames, answers them as the scenario says (ACK, NAK, silence, other bytes, late),
// sends frames and bytes of its own on request, and keeps a time-stamped log of the line.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_wire.h"
#include "pty_port.h"

namespace emulator {

// One step of what the peer puts on the line: bytes, or a pause before the next step.
struct PeerStep {
  Bytes bytes;
  uint32_t waitMs = 0;
};
using PeerAction = std::vector<PeerStep>;

// Parses an action text: tokens joined by '+', each one of
//   ack  nak  silent  gsdc1  gsdc3           the control bytes (silent: nothing)
//   raw:HEX                                 bytes as they are
//   frame:HEX  zframe:HEX  badframe:HEX      an STX frame (zframe: runs compressed; badframe:
//                                           checksum off by one)
//   esc:HEX                                 ESC '.' HEX '}'
//   wait:MS                                 a pause of MS milliseconds
// False with a reason when a token is not understood.
bool ParsePeerAction(const std::string& text, PeerAction* out, std::string* error);

class LinkPeer {
 public:
  // Decides the answer to a frame the library sent, for peers that reply with content (the
  // emulated printers). ordinal counts frames from the last Reset, from 1. Returning false
  // leaves the answer to the scenario.
  using FrameHandler = std::function<bool(const WireEvent& frame, int ordinal, PeerAction* answer)>;

  explicit LinkPeer(PtyPort* port);
  ~LinkPeer();
  LinkPeer(const LinkPeer&) = delete;
  LinkPeer& operator=(const LinkPeer&) = delete;

  bool Start();
  void Stop();

  // Scenario. Frames with a good checksum get the default answer (ACK at start), frames with a
  // bad one NAK; an answer set for the n-th frame replaces either. Every answer waits the delay.
  void Reset();  // forgets the log, the answers, the delay, pending sends; frame count 0
  void SetDefaultAnswer(const PeerAction& action);
  void SetAnswer(int ordinal, const PeerAction& action);
  void SetDelay(uint32_t ms);
  void SetFrameHandler(FrameHandler handler);
  // Queues bytes to send after whatever is still queued.
  void Send(const PeerAction& action);

  // Log lines since the last Reset, each "<ms> <kind> ...":
  //   frame <n> ok|bad|broken <body hex> <raw hex>   a frame from the library
  //   byte <hex>                                  a byte outside a frame (ACK, NAK, stray)
  //   esc <body hex>                              an ESC '.' ... '}' command
  //   sent <hex>                                  bytes the peer put on the line
  std::vector<std::string> Log() const;
  int FrameCount() const;
  // Waits until at least n frames came or ms passed; the frame count then.
  int WaitFrames(int n, uint32_t ms);
  // Waits until nothing is queued to send (or ms passed); true when idle.
  bool WaitSent(uint32_t ms);

 private:
  struct Timed {
    uint64_t dueMs;
    Bytes bytes;
  };
  void Run();
  uint64_t NowMs() const;
  void Schedule(const PeerAction& action, uint64_t startMs);  // lock held
  void Note(const std::string& text);                         // lock held
  void HandleEvent(const WireEvent& e);                       // lock held
  void Wake();

  PtyPort* port_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  bool running_ = false;
  int wakePipe_[2] = {-1, -1};

  FrameDecoder decoder_;
  std::deque<Timed> queue_;
  uint64_t queueTailMs_ = 0;
  uint64_t epochMs_ = 0;
  std::vector<std::string> log_;
  int frames_ = 0;
  PeerAction defaultAnswer_;
  std::map<int, PeerAction> answers_;
  uint32_t delayMs_ = 0;
  FrameHandler handler_;
};

}  // namespace emulator
