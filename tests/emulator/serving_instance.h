// The serving instance of the remote transports, as a test peer: it owns the printer's line
// (the slave side of an emulated printer's pseudo-terminal) and serves a POS library that reaches
// the printer through a channel: the shared files or the clipboard. It answers the status
// request ("*??") with its port and speed and puts every other frame on the line; each reply
// frame of the printer is acknowledged on the line and written back as a text frame, one at a
// time (the next waits until the client took the last).
//
// Shared files: it waits for DVCOMANDO.TXT while DVUNLOCK.DV stands (the client announces its
// writes by renaming DVUNLOCK.DV to DVLOCK.DV), reads it under its reading name DVCOMANDO.DV and
// answers into DVSTATUS.TXT through a temporary name.
// Clipboard: the stand-in of one file root, a directory holding "lock" (flock'ed while a
// program has the clipboard open), "content" (records of a u32 format, a u32 length and the
// bytes, replaced through "content.tmp") and "formats" (registered names, line n is format
// 0xC000 + n). Commands come as plain text (format 1), answers go in the format "DUVRAC", each
// followed by "\r\n\r\n".
//
// Text frames: ESC '.' STX <hex pairs> ETX '}' from the client, '.' STX <hex pairs> ETX '}' back;
// an ESC frame's pairs stand between '.' and '}'. Written from the client's description of the
// exchange; it shares no code with the library.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_wire.h"

namespace emulator {

// Where the serving instance takes commands and puts answers.
class ServingChannel {
 public:
  virtual ~ServingChannel() = default;
  // A command text frame when one is there (taken once).
  virtual bool TakeCommand(std::string* text) = 0;
  // The client took the last answer.
  virtual bool AnswerSlotFree() = 0;
  virtual void WriteAnswer(const std::string& text) = 0;
};

class SharedFileChannel : public ServingChannel {
 public:
  explicit SharedFileChannel(std::string directory);
  bool TakeCommand(std::string* text) override;
  bool AnswerSlotFree() override;
  void WriteAnswer(const std::string& text) override;

 private:
  std::string directory_;
};

class ClipboardChannel : public ServingChannel {
 public:
  // directory: the clipboard stand-in's directory ($VELTECF_ROOT/clipboard of the client).
  explicit ClipboardChannel(std::string directory);
  bool TakeCommand(std::string* text) override;
  bool AnswerSlotFree() override;
  void WriteAnswer(const std::string& text) override;

 private:
  uint32_t AnswerFormat();
  std::string directory_;
  uint32_t answerFormat_ = 0;
};

class ServingInstance {
 public:
  // line: the printer's device (a pty slave).
  ServingInstance(std::unique_ptr<ServingChannel> channel, std::string line, int portNumber, uint32_t baud);
  ~ServingInstance();
  ServingInstance(const ServingInstance&) = delete;
  ServingInstance& operator=(const ServingInstance&) = delete;

  bool Start(std::string* error);
  void Stop();

  // Faults for the next answers: a status file of one byte, an answer without its '}', every
  // answer written this many ms late.
  void ShortStatusNext(int count);
  void DropBraceNext(int count);
  void SetAnswerDelay(uint32_t ms);

  // The text frames read from the command file, in order.
  std::vector<std::string> Commands() const;
  size_t StatusRequests() const;

 private:
  void Run();
  void ReadLine();
  void TakeCommand();
  void WriteNextAnswer();
  void Answer(const Bytes& lineBody, bool stxFrame);
  bool WriteLine(const Bytes& bytes);

  std::unique_ptr<ServingChannel> channel_;
  std::string lineDevice_;
  int portNumber_;
  uint32_t baud_;
  int fd_ = -1;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  FrameDecoder decoder_;
  std::deque<std::string> answers_;  // text frames waiting for the status file to be free
  std::vector<std::string> commands_;
  size_t statusRequests_ = 0;
  int shortStatus_ = 0;
  int dropBrace_ = 0;
  uint32_t answerDelayMs_ = 0;
  uint64_t answerDue_ = 0;
};

}  // namespace emulator
