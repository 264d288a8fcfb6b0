// The control channel of the link peer: a directory that a test (native, or a Windows build under
// Wine through drive Z:) writes one command file into at a time and reads the reply file from.
//
// The test writes "c<n>.tmp" and renames it to "c<n>.cmd" (n >= 1, never used twice in one
// directory); the peer takes the lowest-numbered command file, executes the one command line it
// holds, removes it, and writes "r<n>.txt" the same way (through "r<n>.tmp").
// A reply's first line is "ok" or "error <why>"; data lines follow. Commands:
//   reset                     log, answers, delay and queued sends forgotten; default answer ack
//   default ACTION            the answer to frames with a good checksum
//   answer N ACTION           the answer to the N-th frame after the reset
//   delay MS                  every answer waits MS milliseconds
//   send ACTION               queue bytes to send now (ACTION as in ParsePeerAction)
//   wait-frames N MS          reply when N frames came or MS passed; data line: the frame count
//   wait-sent MS              reply when nothing is left to send; data line: "idle" or "busy"
//   log                       data lines: the peer's log (LinkPeer::Log)
//   quit                      the server stops (the program then ends)
#pragma once
#include <string>

#include "control_directory.h"
#include "link_peer.h"

namespace emulator {

class PeerControlServer : public ControlDirectoryServer {
 public:
  PeerControlServer(LinkPeer* peer, const std::string& directory);
  ~PeerControlServer() override;

  std::string Execute(const std::string& line) override;

 private:
  LinkPeer* peer_;
};

}  // namespace emulator
