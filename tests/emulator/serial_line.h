// The printer's end of a pseudo-terminal line, as both emulated printers' wires play it: the line
// thread that hands what the library writes to the printer and sends what the printer queued, the
// cable pulled or hung up and plugged back, the speed the printer listens at, and the line's logs.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_port.h"

namespace emulator {

class SerialLine {
 public:
  explicit SerialLine(PtyPort* port);
  // The line thread calls the wire's own steps: a wire stops the line in its own destructor.
  virtual ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  bool Start();
  void Stop();

  // The cable out so that the library sees its line lost: the pseudo-terminal hangs up and its
  // link goes away. Reconnect makes a new one at the same link (or slave path when unlinked).
  void HangUp();
  bool Reconnect(std::string* error);

  // The commands decoded since the last ClearLog, and every event of the line (the wire's own
  // forms of each).
  std::vector<std::string> Commands() const;
  std::vector<std::string> Log() const;
  void ClearLog();
  // Waits until at least n commands were decoded (or ms passed); the count then.
  size_t WaitCommands(size_t n, uint32_t ms);
  // Waits until every queued reply went out (and was answered, where the wire waits for that) or
  // ms passed; true when idle.
  bool WaitIdle(uint32_t ms);

 protected:
  // The wire's steps, each with the lock held.
  virtual void Received(const uint8_t* bytes, size_t count, uint64_t now) = 0;  // what the printer heard
  virtual void Pump(uint64_t now) = 0;                                          // sends what is due
  virtual void DropQueued() = 0;             // the line lost: what was to go out is forgotten
  virtual void ForgetInput() = 0;            // a command half received is forgotten
  virtual uint32_t ListenSpeed() const = 0;  // the printer's speed (0 every speed)
  virtual bool Idle() const = 0;             // nothing queued or waiting for the library
  virtual void LogCleared() {}               // ClearLog empties the wire's own logs too

  void Note(const std::string& line);  // lock held
  uint64_t NowMs() const;

  PtyPort* port_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> commands_;
  std::vector<std::string> log_;
  bool pulled_ = false;  // nothing is read or answered while pulled

 private:
  void Run();

  std::thread thread_;
  bool running_ = false;
  bool hungUp_ = false;
  uint32_t noiseSpeed_ = 0;  // the line speed of the last noise noted (one note per speed)
  std::string linkPath_;
};

}  // namespace emulator
