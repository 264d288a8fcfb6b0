// The serving instance of the shared-file transport, as a test peer: it owns the printer's line
// (the slave side of an emulated printer's pseudo-terminal) and serves a POS library that reaches
// the printer through files in a shared directory. It waits for DVCOMANDO.TXT while DVUNLOCK.DV
// stands (the client announces its writes by renaming DVUNLOCK.DV to DVLOCK.DV), reads it under
// its reading name DVCOMANDO.DV, answers the status request ("*??") with its port and speed and
// puts every other frame on the line; each reply frame of the printer is acknowledged on the line
// and written back as a text frame into DVSTATUS.TXT (through a temporary name), one at a time.
//
// Text frames: ESC '.' STX <hex pairs> ETX '}' from the client, '.' STX <hex pairs> ETX '}' back;
// an ESC frame's pairs stand between '.' and '}'. Written from the client's description of the
// exchange; it shares no code with the library.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_wire.h"

namespace emulator {

class FileServingInstance {
 public:
  // directory: the shared directory on this system; line: the printer's device (a pty slave).
  FileServingInstance(std::string directory, std::string line, int portNumber, uint32_t baud);
  ~FileServingInstance();
  FileServingInstance(const FileServingInstance&) = delete;
  FileServingInstance& operator=(const FileServingInstance&) = delete;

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

  std::string directory_;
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
