// The link peer's commands on its control directory.
#include "peer_control.h"

#include <sstream>

namespace emulator {

PeerControlServer::PeerControlServer(LinkPeer* peer, const std::string& directory)
    : ControlDirectoryServer(directory), peer_(peer) {}

PeerControlServer::~PeerControlServer() {
  // Stops here, while peer_ and this class's Execute still exist; once the base destructor runs, a
  // virtual call would no longer reach this override.
  Stop();
}

std::string PeerControlServer::Execute(const std::string& line) {
  std::istringstream in(line);
  std::string verb, first, second;
  in >> verb >> first >> second;
  std::string error;
  PeerAction action;
  long n = 0, ms = 0;
  if (verb == "reset") {
    peer_->Reset();
    return "ok\n";
  }
  if (verb == "default" && ParsePeerAction(first, &action, &error)) {
    peer_->SetDefaultAnswer(action);
    return "ok\n";
  }
  // The tests run left to right, so with "answer x ack" the count fails first, the action is not
  // parsed and error stays empty.
  if (verb == "answer" && ParseCount(first, &n) && ParsePeerAction(second, &action, &error)) {
    peer_->SetAnswer(static_cast<int>(n), action);
    return "ok\n";
  }
  if (verb == "delay" && ParseCount(first, &ms)) {
    peer_->SetDelay(static_cast<uint32_t>(ms));
    return "ok\n";
  }
  if (verb == "send" && ParsePeerAction(first, &action, &error)) {
    peer_->Send(action);
    return "ok\n";
  }
  // Running out of time is still "ok": the caller has to compare the returned count with the N it
  // asked for.
  if (verb == "wait-frames" && ParseCount(first, &n) && ParseCount(second, &ms))
    return "ok\n" + std::to_string(peer_->WaitFrames(static_cast<int>(n), static_cast<uint32_t>(ms))) + "\n";
  if (verb == "wait-sent" && ParseCount(first, &ms))
    return std::string("ok\n") + (peer_->WaitSent(static_cast<uint32_t>(ms)) ? "idle" : "busy") + "\n";
  if (verb == "log") {
    std::string reply = "ok\n";
    for (const std::string& entry : peer_->Log()) reply += entry + "\n";
    return reply;
  }
  if (verb == "quit") {
    RequestQuit();
    return "ok\n";
  }
  // A known verb with a bad argument also falls through to here; an empty error means no action
  // parser gave a reason, so the line itself is echoed.
  return "error " + (error.empty() ? "not understood: " + line : error) + "\n";
}

}  // namespace emulator
